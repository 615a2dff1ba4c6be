// minitool: release helpers for MiniSetup images (PE32 and PE32+).
//   minitool stamp <MiniSetup.exe> <settings.txt> <output.exe>
//       writes a copy of the image whose settings area holds the given text
//       (UTF-8 or UTF-16; stored as UTF-16LE with BOM and CRLF line ends).
//       The text must be INI and carry every key the program reads.
//   minitool show <MiniSetup.exe>
//       prints the settings text of an image as UTF-8.
//   minitool embed <MiniSetup.exe> <package.exe> <output.exe>
//       writes an offline installer: a copy that carries the package in a
//       section named "full" and starts it without downloading.
//   minitool inspect <MiniSetup.exe>
//       prints the version information, the requested execution level, the
//       settings text, the embedded package and the signature state.
//   minitool manifest <package.exe> <config.xml> --name N --version A.B.C.D
//                     --url URL [--thread N] [--require-admin yes|no]
//       writes the update manifest for a package: size and md5 from the file,
//       the self-check digest by the program's own rules.
//   minitool manifest --check <config.xml>
//       says whether a manifest's self-check holds and what it names
//       (exit 0 when it holds, 1 when not).
// Exit codes: 0 done, 1 refused (bad image, text or manifest; nothing is
// written), 2 usage or file error.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Authenticode.h"
#include "FileIo.h"
#include "Manifest.h"
#include "PeEmbed.h"
#include "PeImage.h"
#include "PeResources.h"
#include "PeSettings.h"
#include "SettingsText.h"

namespace {

using minitool::Bytes;

// Name of the PE section holding the settings area. stamp, show, embed and inspect all look it up.
const char kSettingsSection[] = ".brkcfg";
constexpr int kRefused = 1;
constexpr int kFileError = 2;

int Usage()
{
    fprintf(stderr,
            "usage: minitool stamp <MiniSetup.exe> <settings.txt> <output.exe>\n"
            "       minitool show <MiniSetup.exe>\n"
            "       minitool embed <MiniSetup.exe> <package.exe> <output.exe>\n"
            "       minitool inspect <MiniSetup.exe>\n"
            "       minitool manifest <package.exe> <config.xml> --name N --version A.B.C.D --url URL\n"
            "                         [--thread N] [--require-admin yes|no]\n"
            "       minitool manifest --check <config.xml>\n");
    // Usage errors share exit code 2 with file errors.
    return kFileError;
}

int Refuse(const std::string& path, const std::string& message)
{
    fprintf(stderr, "minitool: %s: %s\n", path.c_str(), message.c_str());
    return kRefused;
}

int FileError(const std::string& message)
{
    fprintf(stderr, "minitool: %s\n", message.c_str());
    return kFileError;
}

// Reads a file that must be a sound PE image.
int ReadImage(const std::string& path, Bytes& image, minitool::PeImage& pe)
{
    std::string error;
    // A read failure gives 2 and a parse failure gives 1. Success gives 0, so callers can write
    // `if (int rc = ReadImage(...)) return rc;`.
    if (!minitool::ReadWholeFile(path, image, error)) return FileError(error);
    if (!pe.Parse(image, error)) return Refuse(path, error);
    return 0;
}

void SetChecksum(Bytes& image, const minitool::PeImage& pe)
{
    // Recomputes the header checksum over the finished image. It must run after every content
    // change.
    minitool::PutLe32(image, pe.ChecksumOffset(), minitool::ComputePeChecksum(image, pe.ChecksumOffset()));
}

int Stamp(const std::string& imagePath, const std::string& settingsPath, const std::string& outputPath)
{
    Bytes image, raw;
    minitool::PeImage pe;
    if (int rc = ReadImage(imagePath, image, pe)) return rc;
    std::string error, text;
    if (!minitool::ReadWholeFile(settingsPath, raw, error)) return FileError(error);
    minitool::SectionSpan span;
    // An image without the settings section is refused before the text is decoded.
    if (!minitool::FindSection(image, kSettingsSection, span, error)) return Refuse(imagePath, error);
    if (!minitool::SettingsFileToUtf8(raw, text, error)) return Refuse(settingsPath, error);
    std::vector<uint8_t> area;
    // The encoded area must fit span.size bytes.
    if (!minitool::EncodeSettings(text, span.size, area, error)) return Refuse(settingsPath, error);
    // Encoding and the key check both pass before the image is touched. A refusal therefore leaves
    // nothing written.
    if (!minitool::CheckSettingsText(text, error)) return Refuse(settingsPath, error);
    // Compared before the overwrite, so the signature warning appears only when the settings bytes
    // really change.
    const bool changed = !std::equal(area.begin(), area.end(), image.begin() + std::ptrdiff_t(span.offset));
    std::copy(area.begin(), area.end(), image.begin() + std::ptrdiff_t(span.offset));
    SetChecksum(image, pe);
    if (changed && minitool::CheckSignature(image, pe).isSigned)
        fprintf(stderr, "minitool: warning: %s is signed; its signature no longer matches: sign the copy again\n",
                imagePath.c_str());
    // Output is written only after every check has passed.
    if (!minitool::WriteFileAtomically(outputPath, image, error)) return FileError(error);
    return 0;
}

int Show(const std::string& imagePath)
{
    Bytes image;
    minitool::PeImage pe;
    if (int rc = ReadImage(imagePath, image, pe)) return rc;
    minitool::SectionSpan span;
    std::string error, text;
    if (!minitool::FindSection(image, kSettingsSection, span, error)) return Refuse(imagePath, error);
    // Decodes the section's bytes in place inside the loaded image.
    if (!minitool::DecodeSettings(image.data() + span.offset, span.size, text, error)) return Refuse(imagePath, error);
    fputs(text.c_str(), stdout);
    return 0;
}

int Embed(const std::string& imagePath, const std::string& packagePath, const std::string& outputPath)
{
    Bytes image, package;
    minitool::PeImage pe, packagePe;
    if (int rc = ReadImage(imagePath, image, pe)) return rc;
    // The package must also parse as a PE image, otherwise it is refused with exit code 1.
    if (int rc = ReadImage(packagePath, package, packagePe)) return rc;
    std::string error;
    minitool::SectionSpan settings;
    // An image without the settings section is refused before anything is embedded.
    if (!minitool::FindSection(image, kSettingsSection, settings, error)) return Refuse(imagePath, error);
    minitool::EmbedResult result;
    // EmbedPackage rewrites the image in place. It reports in droppedSignature whether a signature
    // was removed.
    if (!minitool::EmbedPackage(image, package, result, error)) return Refuse(imagePath, error);
    if (result.droppedSignature)
        fprintf(stderr, "minitool: warning: %s was signed; the copy carries no signature: sign it again\n",
                imagePath.c_str());
    if (!minitool::WriteFileAtomically(outputPath, image, error)) return FileError(error);
    return 0;
}

// Prints each line with two spaces in front and a trailing '\r' dropped. A final newline adds no
// empty line: "a\n" prints only "  a".
void PrintIndented(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        printf("  %s\n", line.c_str());
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

void InspectVersion(const Bytes& image, const minitool::PeImage& pe)
{
    size_t offset = 0, size = 0;
    minitool::VersionInfo info;
    std::string error;
    // Separates an image with no version resource from one whose resource cannot be parsed.
    if (!minitool::FindResourceData(image, pe, minitool::kVersionResourceType, offset, size)) {
        printf("Version information: none\n");
        return;
    }
    if (!minitool::ParseVersionInfo(image.data() + offset, size, info, error)) {
        printf("Version information: unreadable (%s)\n", error.c_str());
        return;
    }
    printf("Version information:\n");
    if (!info.fileVersion.empty()) printf("  File version: %s\n", info.fileVersion.c_str());
    if (!info.productVersion.empty()) printf("  Product version: %s\n", info.productVersion.c_str());
    for (const auto& entry : info.strings) printf("  %s: %s\n", entry.first.c_str(), entry.second.c_str());
}

void InspectExecutionLevel(const Bytes& image, const minitool::PeImage& pe)
{
    size_t offset = 0, size = 0;
    if (!minitool::FindResourceData(image, pe, minitool::kManifestResourceType, offset, size)) {
        printf("Requested execution level: none (no manifest)\n");
        return;
    }
    // The manifest resource bytes are copied into a string for RequestedExecutionLevel. An empty
    // result means a manifest exists but names no level.
    std::string manifest(image.begin() + std::ptrdiff_t(offset), image.begin() + std::ptrdiff_t(offset + size));
    std::string level = minitool::RequestedExecutionLevel(manifest);
    printf("Requested execution level: %s\n", level.empty() ? "none (the manifest asks for none)" : level.c_str());
}

void InspectSettings(const Bytes& image)
{
    minitool::SectionSpan span;
    std::string error, text;
    if (!minitool::FindSection(image, kSettingsSection, span, error)) {
        printf("Settings text: none (%s)\n", error.c_str());
        return;
    }
    if (!minitool::DecodeSettings(image.data() + span.offset, span.size, text, error)) {
        printf("Settings text: unreadable (%s)\n", error.c_str());
        return;
    }
    printf("Settings text (section %s, %zu bytes):\n", kSettingsSection, span.size);
    PrintIndented(text);
}

void InspectPackage(const Bytes& image, const minitool::PeImage& pe)
{
    size_t offset = 0, payload = 0, raw = 0;
    if (!minitool::FindPackage(image, pe, offset, payload, raw)) {
        printf("Embedded package: none\n");
        return;
    }
    // The MD5 covers only the payload bytes, while raw is the section's raw data size.
    printf("Embedded package: %zu bytes, MD5 %s (section \"full\", %zu bytes of raw data)\n", payload,
           minitool::HexDigest("md5", image.data() + offset, payload).c_str(), raw);
}

void InspectSignature(const Bytes& image, const minitool::PeImage& pe)
{
    minitool::SignatureCheck check = minitool::CheckSignature(image, pe);
    if (!check.isSigned) {
        printf("Signature: not signed\n");
    } else if (check.matching) {
        printf("Signature: signed, matching (%s image digest)\n", check.digestName.c_str());
    } else {
        printf("Signature: signed, not matching (%s)\n", check.detail.c_str());
    }
    // The signer is printed whether or not the signature matches.
    if (!check.signer.empty()) printf("Signer: %s\n", check.signer.c_str());
}

int Inspect(const std::string& imagePath)
{
    Bytes image;
    minitool::PeImage pe;
    if (int rc = ReadImage(imagePath, image, pe)) return rc;
    // A stored checksum of 0 is reported as "not set" rather than compared.
    const uint32_t stored = minitool::GetLe32(image, pe.ChecksumOffset());
    const uint32_t computed = minitool::ComputePeChecksum(image, pe.ChecksumOffset());
    printf("File: %s\n", imagePath.c_str());
    printf("Format: %s, %zu bytes, %zu sections\n", pe.FormatName().c_str(), image.size(), pe.Sections().size());
    printf("Checksum: 0x%08X (%s)\n", stored,
           stored == 0 ? "not set" : stored == computed ? "matching" : "not matching");
    InspectVersion(image, pe);
    InspectExecutionLevel(image, pe);
    InspectPackage(image, pe);
    InspectSignature(image, pe);
    // Settings come last, so their multi-line text closes the report.
    InspectSettings(image);
    return 0;
}

}  // namespace

// argv[2] is the package and argv[3] the output. Options follow as name/value pairs from argv[4].
int WriteManifest(int argc, char** argv)
{
    if (argc < 4) return Usage();
    const std::string packagePath = argv[2], outputPath = argv[3];
    minitool::ManifestFields fields;
    bool named = false, versioned = false, addressed = false;
    for (int i = 4; i < argc; i += 2) {
        const std::string option = argv[i];
        // An option without a value is a usage error. For example, "--url" as the last argument
        // stops here.
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[i + 1];
        if (option == "--name") fields.name = value, named = true;
        else if (option == "--version") fields.version = value, versioned = true;
        else if (option == "--url") fields.url = value, addressed = true;
        else if (option == "--thread") fields.thread = value;
        else if (option == "--require-admin") fields.requireAdmin = value;
        else return Usage();
    }
    // --name, --version and --url are required. --thread and --require-admin keep the defaults set
    // in ManifestFields.
    if (!named || !versioned || !addressed) return Usage();
    Bytes package;
    std::string error, text;
    if (!minitool::ReadWholeFile(packagePath, package, error)) return FileError(error);
    // An empty package is refused before any manifest is built.
    if (package.empty()) return Refuse(packagePath, "the package is empty");
    // The refusal names the output path because the failure is in the manifest being produced.
    if (!minitool::MakeManifest(fields, package, text, error)) return Refuse(outputPath, error);
    if (!minitool::WriteFileAtomically(outputPath, Bytes(text.begin(), text.end()), error)) return FileError(error);
    return 0;
}

int CheckManifest(const std::string& path)
{
    Bytes bytes;
    std::string error;
    if (!minitool::ReadWholeFile(path, bytes, error)) return FileError(error);
    // Exit code 1 covers both unreadable text and a failing check. The item attributes are still
    // printed when the check fails.
    minitool::ManifestVerdict verdict = minitool::CheckManifest(bytes);
    if (!verdict.readable) {
        printf("Self-check: unreadable (%s)\n", verdict.error.c_str());
        return kRefused;
    }
    if (verdict.holds)
        printf("Self-check: holds (%s)\n", verdict.computed.c_str());
    else
        printf("Self-check: fails (%s)\n", verdict.error.c_str());
    printf("Package:\n");
    // Attributes are printed in a fixed order. A missing one prints as empty.
    for (const char* name : {"name", "version", "url", "size", "md5", "thread", "require_admin"}) {
        auto found = verdict.text.item.find(name);
        printf("  %s=%s\n", name, found == verdict.text.item.end() ? "" : found->second.c_str());
    }
    return verdict.holds ? 0 : kRefused;
}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "stamp" && argc == 5) return Stamp(argv[2], argv[3], argv[4]);
    if (command == "show" && argc == 3) return Show(argv[2]);
    if (command == "embed" && argc == 5) return Embed(argv[2], argv[3], argv[4]);
    if (command == "inspect" && argc == 3) return Inspect(argv[2]);
    // This must come before the general manifest line. Otherwise "manifest --check x" would reach
    // WriteManifest with "--check" as the package path.
    if (command == "manifest" && argc == 4 && std::string(argv[2]) == "--check") return CheckManifest(argv[3]);
    if (command == "manifest") return WriteManifest(argc, argv);
    return Usage();
}
