// Lays out a storage card: the data folder and the files start-up needs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nav::cardbuilder {

struct CardFile {
    const char* path;        // under the data folder, '/'-separated
    bool placeholder;        // empty for now: its format comes with a later builder
    bool withInf;            // has an .inf companion beside it
};

// The files a card needs for the program to accept it, in the order they
// are written.
const std::vector<CardFile>& RequiredCardFiles();

struct LayoutOptions {
    std::string version = "1";  // "version" line of the .inf companions
    std::string region = "eu";  // "region" line of the .inf companions
    // A program build copied to app/tavrin.exe; empty keeps an existing
    // program file, else writes the stand-in text (see program_file.h).
    std::filesystem::path program;
};

// Creates cardDir/tavrin/{app,db,save,log} and the required files. A file
// that already exists is kept as it is (its .inf is rewritten to match its
// bytes). False with a message when something cannot be written.
bool LayoutCard(const std::filesystem::path& cardDir, const LayoutOptions& options,
                std::string* error);

// Writes "<file>.inf" beside a data file (its base name with .inf):
// version, md5sum of the file's bytes and region, one "key<TAB>value" line
// each.
bool WriteInfFor(const std::filesystem::path& dataFile, const LayoutOptions& options,
                 std::string* error);

}  // namespace nav::cardbuilder
