/*
 * Reads an update manifest with rapidxml and prints the check copy whose MD5 the manifest's own
 * md5 attribute must equal. ReadManifestText first refuses oversized text and, through a cheap
 * scan of the tags, nesting deeper than 64 levels; it then parses in place, collects the first
 * item's attributes and prints the check copy from that same parsed document. Printing changes the
 * document, so it comes after everything else has been read.
 */
#include "setup/ManifestCheckCopy.h"

#include <iterator>

#include <rapidxml/rapidxml_print.hpp>

namespace {

// The parser recurses once per nesting level; real manifests have two.
constexpr int kMaxNestingDepth = 64;
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// The whole declaration is held as the name of a processing-instruction node with an empty value.
constexpr char kDeclarationName[] = "xml version=\"1.0\" encoding=\"UTF-8\"";

// Skips to the end of `terminator`; false when the text ends first.
bool SkipPast(const std::string& text, size_t* pos, const char* terminator)
{
    const size_t end = text.find(terminator, *pos);
    if (end == std::string::npos)
        return false;
    *pos = end + std::char_traits<char>::length(terminator);
    return true;
}

// Skips an element tag up to its '>', honouring quoted attribute values.
// Sets `selfClosing` for "<x/>".
bool SkipTag(const std::string& text, size_t* pos, bool* selfClosing)
{
    // Holds the open quote character, so a '>' inside a value does not end the tag: in <a t="x>y">
    // the scan stops only at the last '>'.
    char quote = 0;
    for (size_t i = *pos; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            *selfClosing = i > *pos && text[i - 1] == '/';
            *pos = i + 1;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ManifestNestingWithinLimit(const std::string& text)
{
    int depth = 0;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string::npos) {
        // Comments, CDATA and processing instructions are skipped whole, so a '<' inside them is
        // never counted as a tag. An unterminated one returns true and leaves the parser to reject
        // it.
        if (text.compare(pos, 4, "<!--") == 0) {
            if (!SkipPast(text, &pos, "-->"))
                return true;
        } else if (text.compare(pos, 9, "<![CDATA[") == 0) {
            if (!SkipPast(text, &pos, "]]>"))
                return true;
        } else if (text.compare(pos, 2, "<?") == 0) {
            if (!SkipPast(text, &pos, "?>"))
                return true;
        } else if (text.compare(pos, 2, "<!") == 0 || text.compare(pos, 2, "</") == 0) {
            // A closing tag lowers the depth; other "<!" markup such as a DOCTYPE leaves it
            // unchanged.
            if (text[pos + 1] == '/')
                --depth;
            if (!SkipPast(text, &pos, ">"))
                return true;
        } else {
            bool selfClosing = false;
            ++pos;
            if (!SkipTag(text, &pos, &selfClosing))
                return true;
            // A self-closing tag opens no level. With 65 opening tags nested one inside the other,
            // the 65th makes this false.
            if (!selfClosing && ++depth > kMaxNestingDepth)
                return false;
        }
    }
    return true;
}

std::string PrintManifestCheckCopy(rapidxml::xml_document<char>* doc, rapidxml::xml_node<char>* root)
{
    // The stored digest is removed and an empty md5 appended last, so the copy does not depend on
    // the value it is checked against: <update_info md5="ab" x="1"> prints as <update_info x="1"
    // md5="">.
    if (rapidxml::xml_attribute<char>* md5 = root->first_attribute("md5"))
        root->remove_attribute(md5);
    root->append_attribute(doc->allocate_attribute("md5", ""));
    // Parse flags 0 create no declaration node from the source, so the copy always begins with
    // this fixed declaration, whatever the file had.
    doc->prepend_node(doc->allocate_node(rapidxml::node_pi, kDeclarationName, ""));
    std::string out = kUtf8Bom;
    rapidxml::print(std::back_inserter(out), *doc, rapidxml::print_no_indenting);
    return out;
}

bool ReadManifestText(std::string bytes, ManifestAttributes* manifest, std::string* error)
{
    // The size is checked before the scan, so a huge input is never walked.
    if (bytes.size() > kMaxManifestBytes || !ManifestNestingWithinLimit(bytes)) {
        *error = "larger than 1 MiB or nested too deeply";
        return false;
    }
    // bytes is taken by value, so the zero and the in-place parsing change only this copy.
    bytes.push_back('\0');  // the parser reads up to the terminating zero
    try {
        rapidxml::xml_document<char> doc;
        // rapidxml rewrites the buffer and its names and values point into it; every value is
        // copied out before bytes goes away.
        doc.parse<0>(&bytes[0]);
        rapidxml::xml_node<char>* root = doc.first_node("update_info");
        rapidxml::xml_node<char>* item = root ? root->first_node("item") : nullptr;
        if (item == nullptr) {
            *error = "no update_info element with an item";
            return false;
        }
        ManifestAttributes read;
        if (rapidxml::xml_attribute<char>* md5 = root->first_attribute("md5"))
            read.listMd5.assign(md5->value(), md5->value_size());
        for (rapidxml::xml_attribute<char>* a = item->first_attribute(); a; a = a->next_attribute()) {
            std::string name(a->name(), a->name_size());
            if (!read.item.count(name))  // the first of a repeated name counts, as for the program
                read.item[name].assign(a->value(), a->value_size());
        }
        // Printed only after the item and listMd5 have been copied, because printing replaces
        // root's md5 attribute.
        read.checkCopy = PrintManifestCheckCopy(&doc, root);
        *manifest = std::move(read);
        return true;
    } catch (const rapidxml::parse_error& parseError) {
        *error = std::string("malformed XML: ") + parseError.what();
        return false;
    }
}
