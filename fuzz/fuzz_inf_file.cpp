// A data file's .inf companion over any bytes: the parse, every entry
// found again by its key, its tokens walked with and without a position,
// and the keys the data-file check asks for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "documents_inputs.h"
#include "nav/core/inf_file.h"

namespace {

volatile size_t gSink;

void WalkTokens(const nav::InfFile::Entry* e) {
    if (!e) return;
    gSink = gSink + std::strlen(nav::InfFile::NextToken(e, nullptr) ? nav::InfFile::NextToken(e, nullptr) : "");
    size_t position = 0;
    int tokens = 0;
    while (const char* t = nav::InfFile::NextToken(e, &position)) {
        if (t < e->key || t >= e->lineEnd) __builtin_trap();
        gSink = gSink + std::strlen(t);
        if (++tokens > e->tokenCount) __builtin_trap();
    }
    if (tokens != e->tokenCount) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = nav::fuzz::WriteDocument("\\tavrin\\app\\voice.inf", {data, size});
    auto inf = nav::InfFile::Load(path);
    if (!inf) return 0;
    for (const nav::InfFile::Entry& e : inf->Entries()) {
        const nav::InfFile::Entry* found = nav::InfFile::Find(inf.get(), e.key);
        if (!found || std::strcmp(found->key, e.key) != 0) __builtin_trap();
        WalkTokens(&e);
    }
    for (const char* key : {"md5sum", "version", "region", ""}) WalkTokens(nav::InfFile::Find(inf.get(), key));
    nav::InfFile::Free(std::move(inf));
    return 0;
}
