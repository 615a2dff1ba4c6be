#pragma once
// Update manifests ("config.xml") for release: written for a package file
// with the self-check digest the program checks, and checked.
#include <string>

#include "PeImage.h"
#include "setup/ManifestCheckCopy.h"

namespace minitool {

// What the release engineer says about a package; size and md5 come from
// the package itself.
struct ManifestFields {
    std::string name;          // file name the package is saved under, without ".exe"
    std::string version;       // four dot-separated numbers
    std::string url;           // http(s) address of the package
    std::string thread = "3";  // download channels
    std::string requireAdmin = "no";
};

// False (with the reason) for a field the program would refuse or misread.
bool ValidManifestFields(const ManifestFields& fields, std::string& error);

// The manifest text for `package`, its self-check digest in place.
bool MakeManifest(const ManifestFields& fields, const Bytes& package, std::string& text, std::string& error);

struct ManifestVerdict {
    bool readable = false;  // parsed as the program parses it
    bool holds = false;     // the self-check passes
    std::string computed;   // digest of the check copy
    ManifestAttributes text;
    std::string error;
};
ManifestVerdict CheckManifest(const Bytes& manifest);

std::string Md5Hex(const void* data, size_t size);

}  // namespace minitool
