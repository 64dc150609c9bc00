// How an engine of the game's family (ioquake3's command buffer) cuts console input into
// commands and a command into words, written out from the engine's rules as a reference
// for the tests, apart from the program's own code. Header only; any thread.
//
// The buffer: a command ends at a line break, or at ";" outside double quotes. Outside
// double quotes (their count so far even), "//" starts a comment that the line break ends;
// "/*" starts one that "*/" ends, line breaks included, and the end of "*/" ends the
// command there: what follows is the next command. The words: blanks between them, a
// double-quoted word whole, "//" ending the words, "/* ... */" skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// The command texts of one buffer read at once, in order, as the buffer hands them on.
inline std::vector<std::string> engineCommandTexts(std::string_view buffer) {
    std::vector<std::string> texts;
    bool inStar = false;
    bool inSlash = false;
    std::size_t from = 0;
    while (from < buffer.size()) {
        int quotes = 0;
        std::size_t i = from;
        for (; i < buffer.size(); ++i) {
            const char c = buffer[i];
            if (c == '"') ++quotes;
            if (quotes % 2 == 0) {
                if (i + 1 < buffer.size()) {
                    const char next = buffer[i + 1];
                    if (!inStar && c == '/' && next == '/') {
                        inSlash = true;
                    } else if (!inSlash && c == '/' && next == '*') {
                        inStar = true;
                    } else if (inStar && c == '*' && next == '/') {
                        // The "*" stays in this command; the "/" is dropped with the break.
                        inStar = false;
                        ++i;
                        break;
                    }
                }
                if (!inSlash && !inStar && c == ';') break;
            }
            if (!inStar && (c == '\n' || c == '\r')) {
                inSlash = false;
                break;
            }
        }
        texts.emplace_back(buffer.substr(from, i - from));
        from = i + 1;
    }
    return texts;
}

// The words of one command text; none for a command that does nothing.
inline std::vector<std::string> engineWords(std::string_view text) {
    std::vector<std::string> words;
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    // The engine compares signed characters: bytes above 0x7f count as blanks.
    const auto blank = [](char c) { return static_cast<signed char>(c) <= ' '; };
    std::size_t i = 0;
    for (;;) {
        for (;;) {
            while (i < text.size() && blank(text[i])) ++i;
            if (i >= text.size()) return words;
            if (text[i] == '/' && at(i + 1) == '/') return words;
            if (text[i] == '/' && at(i + 1) == '*') {
                while (i < text.size() && !(text[i] == '*' && at(i + 1) == '/')) ++i;
                if (i >= text.size()) return words;
                i += 2;
            } else {
                break;
            }
        }
        std::string word;
        if (text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') word += text[i++];
            words.push_back(word);
            if (i >= text.size()) return words;
            ++i;
            continue;
        }
        while (i < text.size() && !blank(text[i])) {
            if (text[i] == '"') break;
            if (text[i] == '/' && (at(i + 1) == '/' || at(i + 1) == '*')) break;
            word += text[i++];
        }
        words.push_back(word);
        if (i >= text.size()) return words;
    }
}

// The commands that run for one buffer: each as its words, the empty ones left out.
inline std::vector<std::vector<std::string>> engineCommands(std::string_view buffer) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& text : engineCommandTexts(buffer)) {
        std::vector<std::string> words = engineWords(text);
        if (!words.empty()) commands.push_back(std::move(words));
    }
    return commands;
}

}  // namespace corvane::test
