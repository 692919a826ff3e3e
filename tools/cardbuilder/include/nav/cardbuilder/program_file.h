// The card's program file, tavrin/app/tavrin.exe: the device runs the
// program from the card, and the data-file check hashes it against its
// .inf companion like every other data file. The builder copies a given
// program build, or writes a short text that names the builder in its
// place (a card for the simulated device needs no real program file).
#pragma once

#include <filesystem>
#include <string>

namespace nav::cardbuilder {

// The card-relative place of the program file (under the data folder).
inline constexpr const char* kProgramFilePath = "app/tavrin.exe";

// The text written when no program build is given.
std::string ProgramStandInText();

// Writes `target`: a copy of `program` when it is not empty, else the
// stand-in text. False with a message when the source cannot be read (it
// must be a regular file) or the target cannot be written; the target is
// then left as it was.
bool WriteProgramFile(const std::filesystem::path& target, const std::filesystem::path& program,
                      std::string* error);

}  // namespace nav::cardbuilder
