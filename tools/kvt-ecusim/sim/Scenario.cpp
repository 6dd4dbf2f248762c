/*
 * Reads an XML scenario with pugixml into a Scenario: lists of generic items, attribute maps per
 * section, the answer table, and validated faults. ParseScenario() and LoadScenario() both hand
 * the parsed document to ReadScenario(). They turn its std::invalid_argument into a
 * std::runtime_error prefixed with "scenario" or the file path. Numbers inside items stay as text
 * until a caller asks ParseNumber() for them. Fault attributes are checked here, so that a fault's
 * kind agrees with its trigger, position and timing.
 */
#include "sim/Scenario.h"

#include <stdexcept>

#include <pugixml.hpp>

namespace ecusim {

// An attribute that is present but empty returns "", not def.
std::string ScenarioItem::Get(const std::string& name, const std::string& def) const {
    const auto it = attributes.find(name);
    return it == attributes.end() ? def : it->second;
}

long long ScenarioItem::Number(const std::string& name, int base, long long def) const {
    return ParseNumber(Get(name), base, def);
}

// Empty text or text stoll rejects (invalid_argument and out_of_range both derive from
// logic_error) gives def. Text after the leading number is ignored, so "12x" gives 12, and base 16
// also takes a "0x" prefix.
long long ParseNumber(const std::string& text, int base, long long def) {
    if (text.empty()) return def;
    try {
        return std::stoll(text, nullptr, base);
    } catch (const std::logic_error&) {
        return def;
    }
}

namespace {

// The same table serves both directions: ParseFaultKind() looks a name up, and FaultKindName()
// scans for the first name of a kind. "none" is the name of NoAnswer.
const std::map<std::string, FaultKind>& FaultKinds() {
    static const std::map<std::string, FaultKind> kinds = {
        {"none", FaultKind::NoAnswer}, {"late", FaultKind::Late},     {"garbage", FaultKind::Garbage},
        {"cut", FaultKind::Cut},       {"refuse", FaultKind::Refuse}, {"hangup", FaultKind::HangUp},
        {"chatter", FaultKind::Chatter}, {"truncate", FaultKind::Truncate}, {"corrupt", FaultKind::Corrupt},
        {"silence", FaultKind::Silence}, {"unplug", FaultKind::Unplug},   {"echo", FaultKind::Echo},
        {"stall", FaultKind::Stall},
    };
    return kinds;
}

}  // namespace

// Line faults act on the line, not on an answer's bytes. ReadFault() lets only these be set off by
// the line opening or take "after", and gives their "at" its own meaning.
bool IsLineFault(FaultKind kind) {
    return kind == FaultKind::HangUp || kind == FaultKind::Unplug || kind == FaultKind::Silence ||
           kind == FaultKind::Chatter || kind == FaultKind::Stall;
}

FaultKind ParseFaultKind(const std::string& name) {
    const auto it = FaultKinds().find(name);
    if (it == FaultKinds().end()) throw std::invalid_argument("unknown fault kind \"" + name + "\"");
    return it->second;
}

std::string FaultKindName(FaultKind kind) {
    for (const auto& [name, k] : FaultKinds())
        if (k == kind) return name;
    // A kind missing from the table has no name and yields an empty string.
    return std::string();
}

namespace {

ScenarioItem ReadItem(const pugi::xml_node& node) {
    ScenarioItem item;
    item.element = node.name();
    for (const pugi::xml_attribute& a : node.attributes()) item.attributes[a.name()] = a.value();
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_element) item.children.push_back(ReadItem(child));
    return item;
}

std::vector<ScenarioItem> ReadList(const pugi::xml_node& root, const char* list) {
    std::vector<ScenarioItem> items;
    for (const pugi::xml_node& child : root.child(list).children())
        if (child.type() == pugi::node_element) items.push_back(ReadItem(child));
    return items;
}

// Only digits, and at most 9 of them, so the value fits an unsigned without overflow. A present
// but empty attribute throws; only an absent one gives def.
unsigned ReadUnsigned(const pugi::xml_node& node, const char* name, unsigned def) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return def;
    const std::string text = a.value();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        throw std::invalid_argument(std::string("attribute ") + name + " is not a number: \"" + text + "\"");
    return static_cast<unsigned>(std::stoul(text));
}

// A whole number that may be negative; def when the attribute is absent.
int ReadInt(const pugi::xml_node& node, const char* name, int def) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return def;
    const std::string text = a.value();
    // digits is 1 when the text starts with a minus, so "-" alone throws, and "-1" passes with up
    // to 9 digits after the sign.
    const size_t digits = text.rfind('-', 0) == 0 ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos ||
        text.size() > 9 + digits)
        throw std::invalid_argument(std::string("attribute ") + name + " is not a number: \"" + text + "\"");
    return std::stoi(text);
}

unsigned DefaultDelayMs(FaultKind kind) {
    switch (kind) {
    case FaultKind::Cut: return 20;
    // A Silence fault defaults to 0.
    case FaultKind::Silence: return 0;   // until the client leaves
    case FaultKind::Unplug: return 1000;
    default: return 500;
    }
}

FaultTrigger ReadTrigger(const pugi::xml_node& node) {
    const std::string on = node.attribute("on").as_string("request");
    if (on == "request") return FaultTrigger::Request;
    if (on == "inquiry") return FaultTrigger::Inquiry;
    if (on == "open") return FaultTrigger::Open;
    throw std::invalid_argument("fault on \"" + on + "\"");
}

// The kind is read first, because whether it is a line fault decides which triggers, "at" meanings
// and "after" are allowed.
Fault ReadFault(const pugi::xml_node& node) {
    Fault fault;
    fault.kind = ParseFaultKind(node.attribute("kind").value());
    const std::string kind = FaultKindName(fault.kind);
    const bool line = IsLineFault(fault.kind);
    fault.on = ReadTrigger(node);
    if (fault.on == FaultTrigger::Open && !line)
        throw std::invalid_argument("a " + kind + " fault changes an answer: the line opening cannot set it off");
    fault.match = BytePattern(node.attribute("match").value());
    fault.skip = static_cast<int>(ReadUnsigned(node, "skip", 0));
    fault.count = static_cast<int>(ReadUnsigned(node, "count", 1));
    fault.delayMs = ReadUnsigned(node, "delay", DefaultDelayMs(fault.kind));
    // "at" reads three ways: a corrupt position (default -1, the last byte), a line fault's
    // strikeAt (default 0), or any other fault's cutAt (default 1).
    if (fault.kind == FaultKind::Corrupt)
        fault.corruptAt = ReadInt(node, "at", -1);
    else if (line)
        fault.strikeAt = ReadUnsigned(node, "at", 0);
    else
        fault.cutAt = ReadUnsigned(node, "at", 1);
    if (node.attribute("after")) {
        if (!line) throw std::invalid_argument("a " + kind + " fault changes an answer: it has no time to strike");
        fault.afterMs = ReadUnsigned(node, "after", 0);
    }
    // Without xor the mask keeps its default from Fault; 00 is refused because it would change no
    // byte.
    if (const pugi::xml_attribute mask = node.attribute("xor")) {
        const Bytes bytes = ParseHex(mask.value());
        if (bytes.size() != 1 || bytes[0] == 0) throw std::invalid_argument("xor must be one byte other than 00");
        fault.mask = bytes[0];
    }
    if (const pugi::xml_attribute bytes = node.attribute("bytes")) fault.garbage = ParseHex(bytes.value());
    const std::string lost = node.attribute("lost").as_string("answer");
    if (lost != "answer" && lost != "request") throw std::invalid_argument("fault lost \"" + lost + "\"");
    fault.requestLost = lost == "request";
    // These send the ECU's answer, or part of it, so the ECU must have had the request.
    const bool sendsAnswer = fault.kind == FaultKind::Late || fault.kind == FaultKind::Garbage ||
                             fault.kind == FaultKind::Cut || fault.kind == FaultKind::Truncate ||
                             fault.kind == FaultKind::Corrupt || fault.kind == FaultKind::Stall ||
                             fault.strikeAt > 0;
    if (fault.requestLost && sendsAnswer)
        throw std::invalid_argument("a " + kind + " fault sends (part of) the answer: its request is not lost");
    return fault;
}

Scenario ReadScenario(const pugi::xml_document& doc) {
    const pugi::xml_node root = doc.child("EcuScenario");
    if (!root) throw std::invalid_argument("no EcuScenario element");
    Scenario scenario;
    scenario.name = root.attribute("name").value();
    // A missing child element yields an empty pugixml node, so absent sections leave their maps
    // and lists empty, and the protocol falls back to "C".
    const std::string code = root.child("Interface").attribute("protocol").as_string("C");
    if (code.size() != 1) throw std::invalid_argument("interface protocol must be one character");
    scenario.protocolCode = code[0];
    for (const pugi::xml_attribute& a : root.child("Identification").attributes())
        scenario.identification[a.name()] = a.value();
    for (const pugi::xml_attribute& a : root.child("Can").attributes()) scenario.can[a.name()] = a.value();
    for (const pugi::xml_node& f : root.child("Can").children("BroadcastFault"))
        scenario.broadcastFaults.push_back(ParseBroadcastFault(ReadItem(f)));
    for (const pugi::xml_attribute& a : root.child("LengthFramed").attributes())
        scenario.lengthFramed[a.name()] = a.value();
    for (const pugi::xml_attribute& a : root.child("Eqv").attributes()) scenario.eqv[a.name()] = a.value();
    scenario.dtcs = ReadList(root, "Dtcs");
    scenario.history = ReadList(root, "History");
    scenario.values = ReadList(root, "Values");
    scenario.tests = ReadList(root, "Tests");
    scenario.parameters = ReadList(root, "Parameters");
    for (const pugi::xml_node& a : root.child("Answers").children("Answer"))
        scenario.answers.push_back({BytePattern(a.attribute("request").value()), ParseHex(a.attribute("reply").value())});
    for (const pugi::xml_node& f : root.child("Faults").children("Fault")) scenario.faults.push_back(ReadFault(f));
    return scenario;
}

}  // namespace

Scenario ParseScenario(const std::string& xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_string(xml.c_str());
    // A parse error of the XML itself is reported with the parser's description, before any
    // element is read.
    if (!parsed) throw std::runtime_error(std::string("scenario: ") + parsed.description());
    try {
        return ReadScenario(doc);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("scenario: ") + e.what());
    }
}

Scenario LoadScenario(const std::string& path) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    if (!parsed) throw std::runtime_error(path + ": " + parsed.description());
    try {
        return ReadScenario(doc);
    } catch (const std::invalid_argument& e) {
        // Same wrapping as ParseScenario(), but prefixed with the file path so the message names
        // the file.
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace ecusim
