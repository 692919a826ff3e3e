// The traffic tools print one record a line: a first word naming it and
// key=value fields, a value quoted when it may hold spaces (with \" \\ \n
// escaped). The tests read them back the same way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace nav::test {

struct ToolLine {
    std::string name;
    std::string line;
    std::map<std::string, std::string> fields;
    std::string Text(const std::string& key) const {
        const auto it = fields.find(key);
        EXPECT_NE(it, fields.end()) << "no " << key << " in " << line;
        return it == fields.end() ? std::string() : it->second;
    }
    int64_t Int(const std::string& key) const { return std::atoll(Text(key).c_str()); }
    double Real(const std::string& key) const { return std::atof(Text(key).c_str()); }
};

inline std::vector<ToolLine> ParseToolLines(const std::string& text) {
    std::vector<ToolLine> out;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        ToolLine l;
        l.line = row;
        size_t i = 0;
        while (i < row.size()) {
            while (i < row.size() && row[i] == ' ') ++i;
            const size_t start = i;
            while (i < row.size() && row[i] != ' ' && row[i] != '=') ++i;
            const std::string key = row.substr(start, i - start);
            // The first word of a line like "messages=3 ..." names it too.
            if (l.name.empty()) l.name = key;
            if (i >= row.size() || row[i] != '=') continue;
            ++i;
            std::string value;
            if (i < row.size() && row[i] == '"') {
                for (++i; i < row.size() && row[i] != '"'; ++i) {
                    if (row[i] == '\\' && i + 1 < row.size()) {
                        ++i;
                        value += row[i] == 'n' ? '\n' : row[i];
                    } else {
                        value += row[i];
                    }
                }
                ++i;
            } else {
                while (i < row.size() && row[i] != ' ') value += row[i++];
            }
            l.fields[key] = value;
        }
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace nav::test
