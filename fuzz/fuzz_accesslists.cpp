// Access lists from the server (snake_case) and from the settings file's demo workspace (property names);
// their users' passwords are never kept from either, nor written to the settings file.
// Dictionaries: json proxy nginxkinds
#include "kindfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return norvane::fuzz::fuzzKind<norvane::AccessList>(data, size);
}
