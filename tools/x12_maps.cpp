#include "tools/x12_maps.h"

#include <expat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

namespace x12_maps {

namespace {

// The map files as a tree of elements: each element's attributes, its own
// text (the character data directly inside it, trimmed) and its children.
// Expat reads the XML; comments and processing instructions are dropped.
struct Node {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<std::unique_ptr<Node>> children;

    const Node* child(const std::string& name) const {
        for (const auto& c : children)
            if (c->tag == name) return c.get();
        return nullptr;
    }
    std::string child_text(const std::string& name) const {
        const Node* c = child(name);
        return c ? c->text : std::string();
    }
    std::string attribute(const std::string& name) const {
        auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : it->second;
    }
};

std::string trim(const std::string& t) {
    const size_t a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}

// Builds the tree while expat reads: `open` is the path from the document
// (an unnamed root above the document element) to the element being read.
struct TreeBuilder {
    std::unique_ptr<Node> root = std::make_unique<Node>();
    std::vector<Node*> open{root.get()};

    static void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<TreeBuilder*>(data);
        auto node = std::make_unique<Node>();
        node->tag = name;
        for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) node->attributes[a[0]] = a[1];
        Node* raw = node.get();
        self->open.back()->children.push_back(std::move(node));
        self->open.push_back(raw);
    }
    static void on_end(void* data, const XML_Char*) {
        auto* self = static_cast<TreeBuilder*>(data);
        self->open.back()->text = trim(self->open.back()->text);
        self->open.pop_back();
    }
    static void on_text(void* data, const XML_Char* text, int length) {
        auto* self = static_cast<TreeBuilder*>(data);
        self->open.back()->text.append(text, static_cast<size_t>(length));
    }
};

// Reads one XML file into a tree; on a failure `error` names the file and,
// for malformed XML, the line and what is wrong there.
std::unique_ptr<Node> read_xml(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        *error = path + ": file too large";
        return nullptr;
    }

    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                     &XML_ParserFree);
    if (!parser) {
        *error = path + ": out of memory";
        return nullptr;
    }
    TreeBuilder builder;
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), &TreeBuilder::on_start, &TreeBuilder::on_end);
    XML_SetCharacterDataHandler(parser.get(), &TreeBuilder::on_text);
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
        *error = path + ": line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                 XML_ErrorString(XML_GetErrorCode(parser.get()));
        return nullptr;
    }
    return std::move(builder.root);
}

int32_t repeat_value(const std::string& text) {
    if (text.empty()) return 1;
    if (text[0] == '>') return -1;
    return static_cast<int32_t>(std::atol(text.c_str()));
}

char requirement_of(const std::string& usage) { return usage == "R" ? 'M' : 'O'; }

std::string two_digits(const std::string& seq) {
    return seq.size() >= 2 ? seq.substr(seq.size() - 2) : std::string(2 - seq.size(), '0') + seq;
}

struct MapWalk {
    const std::map<std::string, suite_data::Element>& dictionary;
    suite_data::StandardVersion& pair;
    suite_data::MasterHierarchy& master;

    void use_element(const std::string& id) {
        auto it = dictionary.find(id);
        if (it != dictionary.end()) pair.elements[id] = it->second;
    }

    void add_segment(const Node& seg) {
        const std::string tag = seg.attribute("xid");
        suite_data::MasterSegment ms;
        ms.tag = tag;
        ms.description = seg.child_text("name");
        ms.requirement = requirement_of(seg.child_text("usage"));
        ms.repeat_min = ms.requirement == 'M' ? 1 : 0;
        ms.repeat_max = repeat_value(seg.child_text("max_use"));
        master.segments.push_back(ms);

        suite_data::Segment& def = pair.segments[tag];
        const bool first = def.tag.empty();
        if (first) {
            def.tag = tag;
            def.description = ms.description;
        }
        for (const auto& c : seg.children) {
            if (c->tag != "element" && c->tag != "composite") continue;
            const std::string id = c->child_text("data_ele");
            if (first) def.details.push_back({two_digits(c->child_text("seq")), id, requirement_of(c->child_text("usage"))});
            if (c->tag == "element") {
                use_element(id);
                continue;
            }
            suite_data::Composite& comp = pair.composites[id];
            comp.id = id;
            if (comp.description.empty()) comp.description = c->child_text("name");
            const bool fill = comp.components.empty();
            for (const auto& sub : c->children) {
                if (sub->tag != "element") continue;
                const std::string sub_id = sub->child_text("data_ele");
                use_element(sub_id);
                if (fill)
                    comp.components.push_back(
                        {two_digits(sub->child_text("seq")), sub_id, requirement_of(sub->child_text("usage"))});
            }
        }
    }

    void walk(const Node& node) {
        for (const auto& c : node.children) {
            if (c->tag == "segment") {
                add_segment(*c);
            } else if (c->tag == "loop") {
                const int start = static_cast<int>(master.segments.size());
                const size_t slot = master.loops.size();
                const bool counts = c->attribute("type") != "wrapper";
                if (counts) master.loops.push_back({start, -1, 0, repeat_value(c->child_text("repeat"))});
                walk(*c);
                if (counts) master.loops[slot].end = static_cast<int>(master.segments.size()) - 1;
            }
        }
    }
};

}  // namespace

bool read_element_dictionary(const std::string& path, std::map<std::string, suite_data::Element>& out,
                             std::string* error) {
    auto root = read_xml(path, error);
    if (!root) return false;
    const Node* list = root->child("data_elements");
    if (!list) {
        *error = path + ": no data_elements";
        return false;
    }
    for (const auto& e : list->children) {
        if (e->tag != "data_ele") continue;
        const std::string id = e->attribute("ele_num");
        out[id] = {id, e->attribute("data_type"), e->attribute("min_len"), e->attribute("max_len"),
                   e->attribute("name")};
    }
    return true;
}

bool add_map(const std::string& path, const std::map<std::string, suite_data::Element>& dictionary,
             suite_data::StandardVersion& pair, std::string* error) {
    auto root = read_xml(path, error);
    if (!root) return false;
    const Node* transaction = root->child("transaction");
    if (!transaction) {
        *error = path + ": no transaction";
        return false;
    }
    suite_data::MasterHierarchy master;
    master.name = transaction->attribute("xid");
    master.transaction_set = master.name;
    master.description = transaction->child_text("name");
    MapWalk walk{dictionary, pair, master};
    walk.walk(*transaction);
    // Loops of fewer than two segments, and loops starting where an earlier
    // (outer) loop starts, are left out; the rest nest properly.
    std::vector<suite_data::Loop> kept;
    for (const suite_data::Loop& l : master.loops) {
        if (l.end <= l.start) continue;
        bool clash = false;
        for (const suite_data::Loop& k : kept)
            if (k.start == l.start || k.end == l.start || k.start == l.end) clash = true;
        if (!clash) kept.push_back(l);
    }
    suite_data::assign_loop_levels(kept);
    master.loops = kept;
    pair.masters.push_back(std::move(master));
    // A composite that no map so far lists with its components (maps name
    // the unused ones by id only) gets no composite records: a composite
    // header without details is a damaged standard to the editor, which
    // reports it at every segment that uses it.  The segment keeps the id at
    // its position, as an element the standard does not define.  A later map
    // that lists the components brings the composite back.
    for (auto it = pair.composites.begin(); it != pair.composites.end();)
        it = it->second.components.empty() ? pair.composites.erase(it) : std::next(it);
    return true;
}

}  // namespace x12_maps
