/*
 * Stores DWORD and string values in one text file that DeviceFs resolves. Nothing is cached: each
 * public call takes gRegistryMutex, has Load parse the whole file into a list of keys, and works
 * on that copy. Reads go through Find or FindKey and copy their result out before the list dies.
 * Writes change the list and pass it to Save, which rewrites the whole file. Key and value names
 * are compared without regard to case.
 */
#include "nav/platform/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ascii_case.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"

namespace nav::platform {

namespace {

constexpr const char* kRegistryFile = "\\registry.txt";

// Held from Load to Save, so that two writers cannot each load the old file and lose the other's
// change. It is not recursive: Set locks it itself and must be called without it.
std::mutex gRegistryMutex;

// isString tells which of dword and text holds the data; the other keeps its default.
struct Value {
    std::string name;
    bool isString = false;
    uint32_t dword = 0;
    std::string text;
};

struct Key {
    std::string path;  // "HKLM\SOFTWARE\Bluetooth"
    std::vector<Value> values;
};

// Outer backslashes are trimmed, so "\SOFTWARE\Bluetooth\" under kLocalMachine gives
// "HKLM\SOFTWARE\Bluetooth". A key with nothing left gives the bare root, without a trailing
// backslash.
std::string KeyPath(RegRoot root, std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    std::string p = root == RegRoot::kLocalMachine ? "HKLM" : "HKCU";
    if (!key.empty()) {
        p += '\\';
        p += key;
    }
    return p;
}

// Reverses Escape. A backslash before a character other than n or r yields that character, and a
// lone one at the end is kept.
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Load reads line by line, so a line break inside a text has to be written as two characters to
// keep the value on one line.
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// Lines that do not parse are dropped: the file is ours, and a damaged
// line must not hide the others.
std::vector<Key> Load() {
    std::vector<Key> keys;
    const ResolvedPath file = DeviceFs::Resolve(kRegistryFile);
    if (!file.ok()) return keys;
    std::ifstream in(file.host, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so files with CRLF line ends still carry the '\r' here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank and '#' lines are not kept in the list, so the next Save writes the file without
        // them.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            keys.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        const size_t eq = line.find('=');
        // A value needs a key header before it and a name. The split is at the first '=', so the
        // data may contain more of them; Set refuses names that do.
        if (keys.empty() || eq == std::string::npos || eq == 0) continue;
        Value v;
        v.name = line.substr(0, eq);
        std::string_view data = std::string_view(line).substr(eq + 1);
        if (data.substr(0, 6) == "dword:") {
            // Parsed as hexadecimal: "dword:0000001f" gives 31.
            v.dword = static_cast<uint32_t>(std::strtoul(std::string(data.substr(6)).c_str(), nullptr, 16));
        } else if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
            v.isString = true;
            v.text = Unescape(data.substr(1, data.size() - 2));
        } else {
            continue;
        }
        keys.back().values.push_back(std::move(v));
    }
    return keys;
}

// Writes a temporary file beside the real one and renames it into place, so a failure on the way
// leaves the old contents untouched.
bool Save(const std::vector<Key>& keys) {
    const ResolvedPath file = DeviceFs::ResolveForCreate(kRegistryFile);
    if (!file.ok()) return false;
    std::ostringstream out;
    for (const Key& k : keys) {
        // A key without values leaves no trace in the file, so deleting its last value also makes
        // RegKeyExists report false.
        if (k.values.empty()) continue;
        out << '[' << k.path << "]\n";
        for (const Value& v : k.values) {
            out << v.name << '=';
            if (v.isString) {
                out << '"' << Escape(v.text) << "\"\n";
            } else {
                char hex[16];
                std::snprintf(hex, sizeof hex, "dword:%08x", v.dword);
                out << hex << '\n';
            }
        }
    }
    const std::string text = out.str();
    std::filesystem::path tmp = file.host;
    tmp += ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The call stands left of && so that it runs even after an earlier failure; otherwise fclose
    // could be skipped and the handle leaked.
    ok = std::fflush(f) == 0 && ok;
    // The data must reach the disk before the rename, or a power cut could leave the real name on
    // an incomplete file.
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, file.host, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        DebugWrite("registry: cannot write " + file.host.string());
        return false;
    }
    return true;
}

// The pointer refers into keys and is invalid once a key is added to the vector.
Key* FindKey(std::vector<Key>& keys, const std::string& path) {
    for (Key& k : keys) {
        if (EqualNoCase(k.path, path)) return &k;
    }
    return nullptr;
}

const Value* Find(std::vector<Key>& keys, RegRoot root, std::string_view key, std::string_view name) {
    Key* k = FindKey(keys, KeyPath(root, key));
    if (!k) return nullptr;
    for (const Value& v : k->values) {
        if (EqualNoCase(v.name, name)) return &v;
    }
    return nullptr;
}

// Names and keys holding characters that the file format uses as marks are refused before anything
// is loaded. Otherwise the value is replaced, type included, or added, and its key is created when
// missing.
bool Set(RegRoot root, std::string_view key, std::string_view name, Value value) {
    if (name.empty() || name.find_first_of("=\n\r[") != std::string_view::npos ||
        key.find_first_of("]\n\r") != std::string_view::npos) {
        return false;
    }
    std::lock_guard lk(gRegistryMutex);
    std::vector<Key> keys = Load();
    const std::string path = KeyPath(root, key);
    Key* k = FindKey(keys, path);
    if (!k) {
        keys.push_back({path, {}});
        // Taken after push_back, which may have moved the elements.
        k = &keys.back();
    }
    value.name = std::string(name);
    bool replaced = false;
    for (Value& v : k->values) {
        if (EqualNoCase(v.name, name)) {
            // An existing value keeps its first spelling: setting "name" over "Name" changes only
            // the data and type.
            value.name = v.name;
            v = value;
            replaced = true;
        }
    }
    if (!replaced) k->values.push_back(value);
    return Save(keys);
}

// Writes the low byte first. Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is
// 0xF600, which gives 0xD83D and 0xDE00.
void AppendUtf16(std::vector<uint8_t>& out, char32_t cp) {
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    } else {
        unit(cp);
    }
}

// UTF-8 to UTF-16LE; a malformed sequence gives U+FFFD.
std::vector<uint8_t> ToUtf16Bytes(std::string_view s) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a sequence. E2 82 AC has two, and cp grows from 0x2 to 0x82 to 0x20AC.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            AppendUtf16(out, 0xFFFD);
            // Only one byte is skipped, so decoding picks up at the next valid lead byte. A text
            // cut off after E2 82 therefore gives two U+FFFD.
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += 1 + static_cast<size_t>(extra);
    }
    // The 16-bit terminator is part of the result: "AB" gives six bytes.
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace

// No conversion between types: a string value gives nullopt, just like a missing one.
std::optional<uint32_t> RegGetDword(RegRoot root, std::string_view key, std::string_view name) {
    std::lock_guard lk(gRegistryMutex);
    std::vector<Key> keys = Load();
    const Value* v = Find(keys, root, key, name);
    if (!v || v->isString) return std::nullopt;
    return v->dword;
}

bool RegSetDword(RegRoot root, std::string_view key, std::string_view name, uint32_t value) {
    Value v;
    v.dword = value;
    return Set(root, key, name, std::move(v));
}

std::optional<std::string> RegGetString(RegRoot root, std::string_view key, std::string_view name) {
    std::lock_guard lk(gRegistryMutex);
    std::vector<Key> keys = Load();
    const Value* v = Find(keys, root, key, name);
    if (!v || !v->isString) return std::nullopt;
    return v->text;
}

bool RegSetString(RegRoot root, std::string_view key, std::string_view name, std::string_view value) {
    Value v;
    v.isString = true;
    v.text = std::string(value);
    return Set(root, key, name, std::move(v));
}

// Returns either type as raw bytes: strings as terminated UTF-16LE, numbers as four bytes, lowest
// first, so 0x12345678 gives 78 56 34 12.
std::optional<std::vector<uint8_t>> RegQueryBytes(RegRoot root, std::string_view key,
                                                  std::string_view name) {
    std::lock_guard lk(gRegistryMutex);
    std::vector<Key> keys = Load();
    const Value* v = Find(keys, root, key, name);
    if (!v) return std::nullopt;
    if (v->isString) return ToUtf16Bytes(v->text);
    std::vector<uint8_t> out(4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v->dword >> (8 * i));
    return out;
}

bool RegKeyExists(RegRoot root, std::string_view key) {
    std::lock_guard lk(gRegistryMutex);
    std::vector<Key> keys = Load();
    return FindKey(keys, KeyPath(root, key)) != nullptr;
}

// False means that nothing matched, in which case the file is not rewritten, or that Save failed.
bool RegDeleteValue(RegRoot root, std::string_view key, std::string_view name) {
    std::lock_guard lk(gRegistryMutex);
    std::vector<Key> keys = Load();
    Key* k = FindKey(keys, KeyPath(root, key));
    if (!k) return false;
    const size_t before = k->values.size();
    std::erase_if(k->values, [name](const Value& v) { return EqualNoCase(v.name, name); });
    if (k->values.size() == before) return false;
    return Save(keys);
}

}  // namespace nav::platform
