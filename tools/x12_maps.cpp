#include "tools/x12_maps.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

namespace x12_maps {

namespace {

// A small XML reader for the map files: elements, attributes, text,
// comments, processing instructions and the five predefined entities.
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

class XmlReader {
public:
    explicit XmlReader(std::string text) : s_(std::move(text)) {}

    std::unique_ptr<Node> parse(std::string* error) {
        auto root = std::make_unique<Node>();
        std::vector<Node*> open{root.get()};
        while (pos_ < s_.size()) {
            if (s_[pos_] != '<') {
                const size_t end = s_.find('<', pos_);
                open.back()->text += decode(s_.substr(pos_, end - pos_));
                pos_ = end == std::string::npos ? s_.size() : end;
                continue;
            }
            if (s_.compare(pos_, 4, "<!--") == 0) {
                if (!skip_past("-->", error)) return nullptr;
            } else if (s_.compare(pos_, 2, "<?") == 0 || s_.compare(pos_, 2, "<!") == 0) {
                if (!skip_past(">", error)) return nullptr;
            } else if (s_.compare(pos_, 2, "</") == 0) {
                const size_t end = s_.find('>', pos_);
                if (end == std::string::npos || open.size() < 2) return fail("unbalanced closing tag", error);
                const std::string name = trim(s_.substr(pos_ + 2, end - pos_ - 2));
                if (name != open.back()->tag) return fail("closing tag " + name + " does not match", error);
                open.back()->text = trim(open.back()->text);
                open.pop_back();
                pos_ = end + 1;
            } else {
                const size_t end = s_.find('>', pos_);
                if (end == std::string::npos) return fail("unterminated tag", error);
                std::string body = s_.substr(pos_ + 1, end - pos_ - 1);
                const bool self_closing = !body.empty() && body.back() == '/';
                if (self_closing) body.pop_back();
                auto node = std::make_unique<Node>();
                parse_tag(body, *node);
                Node* raw = node.get();
                open.back()->children.push_back(std::move(node));
                if (!self_closing) open.push_back(raw);
                pos_ = end + 1;
            }
        }
        if (open.size() != 1) return fail("unclosed element " + open.back()->tag, error);
        return root;
    }

private:
    static std::string trim(const std::string& t) {
        const size_t a = t.find_first_not_of(" \t\r\n");
        if (a == std::string::npos) return {};
        const size_t b = t.find_last_not_of(" \t\r\n");
        return t.substr(a, b - a + 1);
    }

    static std::string decode(const std::string& t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '&') {
                out.push_back(t[i]);
                continue;
            }
            static const std::pair<const char*, char> kEntities[] = {
                {"&gt;", '>'}, {"&lt;", '<'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool done = false;
            for (const auto& [name, c] : kEntities)
                if (t.compare(i, std::strlen(name), name) == 0) {
                    out.push_back(c);
                    i += std::strlen(name) - 1;
                    done = true;
                    break;
                }
            if (!done) out.push_back('&');
        }
        return out;
    }

    static void parse_tag(const std::string& body, Node& node) {
        size_t i = body.find_first_of(" \t\r\n");
        node.tag = body.substr(0, i);
        while (i != std::string::npos && i < body.size()) {
            const size_t eq = body.find('=', i);
            if (eq == std::string::npos) break;
            const std::string name = trim(body.substr(i, eq - i));
            const size_t q1 = body.find_first_of("\"'", eq);
            if (q1 == std::string::npos) break;
            const size_t q2 = body.find(body[q1], q1 + 1);
            if (q2 == std::string::npos) break;
            node.attributes[name] = decode(body.substr(q1 + 1, q2 - q1 - 1));
            i = q2 + 1;
        }
    }

    bool skip_past(const char* marker, std::string* error) {
        const size_t end = s_.find(marker, pos_);
        if (end == std::string::npos) {
            *error = "unterminated markup";
            return false;
        }
        pos_ = end + std::strlen(marker);
        return true;
    }

    std::unique_ptr<Node> fail(const std::string& what, std::string* error) {
        *error = what;
        return nullptr;
    }

    std::string s_;
    size_t pos_ = 0;
};

std::unique_ptr<Node> read_xml(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return nullptr;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto root = XmlReader(buffer.str()).parse(error);
    if (!root) *error = path + ": " + *error;
    return root;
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
