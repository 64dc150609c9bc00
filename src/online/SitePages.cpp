/*
 * Builds the web site's addresses by appending fixed paths to the given site. The paths already
 * hold their escapes, such as %3A for a colon, so escaping a result again would change it.
 */
#include "online/SitePages.h"

namespace corvane {

std::string versionFileUrl(const std::string& site) {
    return site + "/version/versioncheck.xml";
}

std::string downloadPageUrl(const std::string& site) {
    return site + "/index.php?option=com_docman&task=cat_view&gid=40&Itemid=55";
}

std::string donationPageUrl(const std::string& site) {
    return site +
           "/index.php?view=article&catid=31%3Ageneral&id=62%3Ai-love-this-application-&option="
           "com_content&Itemid=41";
}

std::string helpIndexUrl(const std::string& site) {
    return site + "/index.php?view=category&id=31%3Ageneral&option=com_content&Itemid=41";
}

}  // namespace corvane
