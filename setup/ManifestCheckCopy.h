#pragma once
// The manifest's self-check copy, shared by the program (which checks a
// downloaded manifest against it) and the release tool (which writes
// manifests that pass). Plain C++ and rapidxml only: it builds for Windows
// and for the host alike.
#include <cstddef>
#include <map>
#include <string>

#include <rapidxml/rapidxml.hpp>

// Larger manifests are refused unread.
constexpr size_t kMaxManifestBytes = 1024 * 1024;

// False for a document nested deeper than the parser should recurse into.
// Malformed markup is left for the parser to reject.
bool ManifestNestingWithinLimit(const std::string& text);

// The document as the check copy holds it: the md5 attribute of `root`
// emptied and moved last, an XML declaration in front, printed without
// indenting after a UTF-8 byte-order mark. Changes the document.
std::string PrintManifestCheckCopy(rapidxml::xml_document<char>* doc, rapidxml::xml_node<char>* root);

// What a manifest says, as its bytes hold it (UTF-8).
struct ManifestAttributes {
    std::string listMd5;                        // update_info md5
    std::map<std::string, std::string> item;    // attributes of the first item
    std::string checkCopy;
};

// Parses manifest bytes like the program does. False (with the reason in
// `error`) for malformed XML, an oversized or too deeply nested document, or
// no "update_info" with an "item".
bool ReadManifestText(std::string bytes, ManifestAttributes* manifest, std::string* error);
