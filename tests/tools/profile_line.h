// The `vehicles` command prints a profile as TAB-parted key=value fields,
// a quoted value with \" \\ \t \n escaped. Its tests read them back so.
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace nav::test {

using ProfileLineFields = std::map<std::string, std::string>;

inline ProfileLineFields ParseProfileLine(const std::string& line) {
    ProfileLineFields f;
    std::istringstream in(line);
    for (std::string item; std::getline(in, item, '\t');) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string v = item.substr(eq + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            std::string plain;
            for (size_t i = 1; i + 1 < v.size(); ++i) {
                if (v[i] == '\\' && i + 2 < v.size()) {
                    ++i;
                    plain += v[i] == 'n' ? '\n' : v[i] == 't' ? '\t' : v[i];
                } else {
                    plain += v[i];
                }
            }
            v = plain;
        }
        f[item.substr(0, eq)] = v;
    }
    return f;
}

}  // namespace nav::test
