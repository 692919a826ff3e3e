// The lines of a tool's output in TAB-separated key=value form, each as a
// map from key to value (a field without '=' is left out).
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace nav::test {

using KeyValueLine = std::map<std::string, std::string>;

inline std::vector<KeyValueLine> KeyValueLines(const std::string& text) {
    std::vector<KeyValueLine> out;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        KeyValueLine line;
        std::istringstream fields(row);
        std::string field;
        while (std::getline(fields, field, '\t')) {
            const size_t eq = field.find('=');
            if (eq != std::string::npos) line[field.substr(0, eq)] = field.substr(eq + 1);
        }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace nav::test
