/*
 * Sends out the page in three stretches: the fixed head bytes, a JSON object built here, and the
 * fixed tail bytes. The JSON holds a summary, with a record for each file and the totals, and then
 * the entries in timeline order. It grows in one string, which OutputForScript escapes, writes and
 * empties piece by piece; new JSON has to go out that way too, while head and tail are written as
 * they are.
 */
#include "views/report_html.h"

#include "output/json_text.h"
#include "report_page.h"

namespace {

// JSON has "<", ">" and "&" only inside strings, where escapes may stand for
// them: so no logged text can end the script element or open a comment.
void OutputForScript(Output* output, std::string* json) {
    std::string safe;
    // The reserve spares reallocations and is no limit. An escape turns one byte into six, so
    // 65536 bytes of JSON get room for 69632, enough for 819 escapes; beyond that the string grows
    // by itself.
    safe.reserve(json->size() + json->size() / 16);
    for (char c : *json) {
        if (c == '<') {
            safe.append("\\u003c");
        } else if (c == '>') {
            safe.append("\\u003e");
        } else if (c == '&') {
            safe.append("\\u0026");
        } else {
            safe.push_back(c);
        }
    }
    output->Write(safe);
    json->clear();
}

}  // namespace

void WriteReportHtml(const Timeline& timeline, Output* output) {
    output->Write(reinterpret_cast<const char*>(report_head), report_head_size);

    std::string json = "{\"report\":1,\"summary\":{\"files\":[";
    for (size_t at = 0; at < timeline.files.size(); ++at) {
        const TimelineFile& file = timeline.files[at];
        json.append(at ? ",{\"path\":" : "{\"path\":");
        AppendJsonString(&json, file.path);
        AppendJsonNumber(&json, "lines", file.lines);
        AppendJsonNumber(&json, "entries", file.entries);
        AppendJsonNumber(&json, "errors", file.errors);
        json.append(file.wrapped ? ",\"wrapped\":true" : ",\"wrapped\":false");
        AppendJsonNumber(&json, "marker", file.marker);
        AppendJsonField(&json, "first", file.first);
        AppendJsonField(&json, "last", file.last);
        json.append("}");
    }
    json.append("]");
    AppendJsonNumber(&json, "lines", timeline.lines);
    AppendJsonNumber(&json, "entries", timeline.entries.size());
    AppendJsonNumber(&json, "errors", timeline.errors);
    bool wrapped = false;
    for (const TimelineFile& file : timeline.files) wrapped = wrapped || file.wrapped;
    json.append(wrapped ? ",\"wrapped\":true" : ",\"wrapped\":false");
    AppendJsonField(&json, "first", timeline.first);
    AppendJsonField(&json, "last", timeline.last);
    AppendJsonNumber(&json, "span_us", timeline.spanUs);
    AppendJsonField(&json, "filters", timeline.filters);
    AppendJsonNumber(&json, "left_out", timeline.leftOut);
    json.append("},\"entries\":[\n");
    OutputForScript(output, &json);

    for (size_t at = 0; at < timeline.entries.size(); ++at) {
        const TimelineEntry& entry = timeline.entries[at];
        json.append("{\"time\":");
        AppendJsonString(&json, entry.time);
        AppendJsonNumber(&json, "us", entry.us);
        AppendJsonNumber(&json, "file", entry.file);
        AppendJsonNumbers(&json, "slots", entry.slots);
        AppendJsonField(&json, "pid", entry.pid);
        AppendJsonField(&json, "tid", entry.tid);
        AppendJsonField(&json, "process", entry.process);
        AppendJsonField(&json, "module", entry.module);
        AppendJsonField(&json, "source", entry.source);
        AppendJsonNumber(&json, "line", entry.line);
        AppendJsonField(&json, "kind", EntryKindName(entry.parts.kind));
        AppendJsonField(&json, "name", entry.parts.name);
        AppendJsonField(&json, "text", entry.text);
        // JSON allows no comma after the last element: of three entries, 0 and 1 get one and 2
        // does not.
        json.append(at + 1 < timeline.entries.size() ? "},\n" : "}\n");
        // The size is checked only between entries, so a piece can pass 65536 by as much as one
        // entry. Escaping goes byte by byte, so it does not matter where the pieces are cut.
        if (json.size() > 65536) OutputForScript(output, &json);
    }
    json.append("]}");
    OutputForScript(output, &json);

    output->Write(reinterpret_cast<const char*>(report_tail), report_tail_size);
}
