/*
 * Builds and checks the update manifest for a release package. MakeManifest validates the fields
 * with the helper checks, then renders the XML twice. The first render has an empty list digest
 * and is parsed by ReadManifestText to get its check copy. The second render puts the MD5 of that
 * check copy in update_info's md5 attribute. CheckManifest repeats the parse and compares digests,
 * and MakeManifest runs it on its own output, so text it returns has passed the same check.
 */
#include "Manifest.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace minitool {

namespace {

// Only name and url pass through here. Version, thread and requireAdmin go into the XML unescaped;
// ValidManifestFields has already limited them to digits, dots or yes/no.
std::string EscapeAttribute(const std::string& value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool AllDigits(const std::string& text)
{
    // Empty is false, so an empty part such as the middle of "1..2.3" fails FourNumbers.
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool FourNumbers(const std::string& version)
{
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        size_t end = part < 3 ? version.find('.', start) : version.size();
        if (end == std::string::npos) return false;
        std::string number = version.substr(start, end - start);
        if (!AllDigits(number) || number.size() > 9) return false;
        start = end + 1;
    }
    return true;
}

bool PlainFileName(const std::string& name)
{
    if (name.empty() || name.size() > 251 || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c)) return false;
    return name.back() != '.' && name.back() != ' ';
}

bool HttpAddress(const std::string& url)
{
    size_t hostStart = url.rfind("http://", 0) == 0 ? 7 : url.rfind("https://", 0) == 0 ? 8 : 0;
    if (!hostStart) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    return (hostEnd == std::string::npos ? url.size() : hostEnd) > hostStart;
}

std::string ManifestWithDigest(const ManifestFields& f, size_t size, const std::string& md5,
                               const std::string& listMd5)
{
    // MakeManifest calls this twice with the same fields and only listMd5 changed: first empty,
    // then the check copy's digest. The two texts differ only in that attribute.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<update_info md5=\"" + listMd5 + "\">\r\n"
           "<item name=\"" + EscapeAttribute(f.name) + "\" version=\"" + f.version +
           "\" type=\"full\" mode=\"1\" require_admin=\"" + f.requireAdmin + "\" parameter=\"\" size=\"" +
           std::to_string(size) + "\" md5=\"" + md5 + "\" url=\"" + EscapeAttribute(f.url) + "\" thread=\"" +
           f.thread + "\" promotion_policy=\"\" policy_md5=\"\"/>\r\n"
           "</update_info>\r\n";
}

}  // namespace

std::string Md5Hex(const void* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 gives 16 bytes, written as 32 lowercase hex digits. CheckManifest lowercases the listed
    // digest before comparing it with this.
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

bool ValidManifestFields(const ManifestFields& f, std::string& error)
{
    // Fields are checked in a fixed order and only the first failure is reported.
    if (!PlainFileName(f.name)) error = "--name must be a plain file name (no folder, no reserved characters)";
    else if (!FourNumbers(f.version)) error = "--version must be four dot-separated numbers, like 3.6.9.9";
    else if (!HttpAddress(f.url)) error = "--url must be an http:// or https:// address with a host";
    else if (!AllDigits(f.thread) || f.thread.size() > 3 || std::stoi(f.thread) < 1)
        error = "--thread must be a number of download channels from 1 to 999";
    else if (Lower(f.requireAdmin) != "yes" && Lower(f.requireAdmin) != "no")
        error = "--require-admin must be yes or no (in any case: the program reads it so)";
    else return true;
    return false;
}

bool MakeManifest(const ManifestFields& fields, const Bytes& package, std::string& text, std::string& error)
{
    if (!ValidManifestFields(fields, error)) return false;
    const std::string md5 = Md5Hex(package.data(), package.size());
    ManifestAttributes draft;
    if (!ReadManifestText(ManifestWithDigest(fields, package.size(), md5, ""), &draft, &error)) return false;
    // The check copy comes from the draft with an empty list digest. The final CheckManifest call
    // confirms that the digest still matches once it is filled in.
    text = ManifestWithDigest(fields, package.size(), md5, Md5Hex(draft.checkCopy.data(), draft.checkCopy.size()));
    // What is written must pass the program's check.
    ManifestVerdict verdict = CheckManifest(Bytes(text.begin(), text.end()));
    if (!verdict.holds) {
        error = "the written manifest fails its own check: " + verdict.error;
        return false;
    }
    return true;
}

ManifestVerdict CheckManifest(const Bytes& manifest)
{
    ManifestVerdict verdict;
    verdict.readable = ReadManifestText(std::string(manifest.begin(), manifest.end()), &verdict.text, &verdict.error);
    // Unreadable text returns with holds still false and the parser's error.
    if (!verdict.readable) return verdict;
    verdict.computed = Md5Hex(verdict.text.checkCopy.data(), verdict.text.checkCopy.size());
    std::string listed = Lower(verdict.text.listMd5);
    // Uppercase hex is accepted because of Lower. Anything other than 32 characters never holds.
    verdict.holds = listed.size() == 32 && listed == verdict.computed;
    if (!verdict.holds)
        verdict.error = "update_info md5 is \"" + verdict.text.listMd5 + "\", the check copy's digest is " +
                        verdict.computed;
    return verdict;
}

}  // namespace minitool
