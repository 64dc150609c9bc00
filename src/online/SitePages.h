// The pages and files of the product web site that the online services and the links use.
#pragma once

#include <string>

namespace corvane {

// Each takes the site address: scheme and host without a trailing slash.
std::string versionFileUrl(const std::string& site);
std::string downloadPageUrl(const std::string& site);
std::string donationPageUrl(const std::string& site);
std::string helpIndexUrl(const std::string& site);

}  // namespace corvane
