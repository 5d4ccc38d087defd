#pragma once
// The version block of an executable (the RT_VERSION resource, a VS_VERSIONINFO structure), built
// from a small text so that every kind of installer carries the same bytes.
#include <string>
#include <string_view>

// Reads "Key=Value" lines: FileVersion and ProductVersion (four numbers "a.b.c.d") are required,
// and every pair, in the order given, becomes a string of the block's string table (language
// 1045, code page 1250). Gives the block's bytes, or empty bytes and the reason in *fault.
std::string VersionBlock(std::string_view text, std::string* fault);
