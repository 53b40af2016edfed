/*
 * Writes the trace in two passes over the entries. The first collects the processes and their
 * threads, so that the metadata events naming and sorting them can go out ahead of the entries.
 * The second writes one event per entry, each as its own piece, and a closing part with the totals
 * and file paths ends the object. All parts are built in the same string, which is assigned anew
 * after each write.
 */
#include "views/trace_json.h"

#include <map>
#include <unordered_map>

#include "output/json_text.h"

namespace {

// Gathered for one process id during the first pass. The order is the number of processes that
// appeared before it, and a thread's index in its list becomes that thread's sort index.
struct ProcessInfo {
    uint32_t order;
    std::vector<std::string> names;  // every process column seen with this id
    std::vector<uint32_t> threads;   // in the order they first appear
};

// Appends one metadata event. The value goes in as a JSON string when quoted is set and unchanged
// otherwise, so an unquoted value must already be valid JSON, such as a number. The event ends
// with a comma, which is correct only because an entry's event follows: processes are collected
// from entries, so an empty timeline has no metadata either.
void AppendMetadata(std::string* out, uint32_t pid, uint32_t tid, const char* name,
                    const char* argument, const std::string& value, bool quoted) {
    // Loaders of the format expect every event to carry a category.
    out->append("{\"ph\":\"M\",\"cat\":\"__metadata\"");
    AppendJsonNumber(out, "pid", pid);
    AppendJsonNumber(out, "tid", tid);
    out->append(",\"name\":\"").append(name).append("\",\"args\":{\"").append(argument).append("\":");
    if (quoted) {
        AppendJsonString(out, value);
    } else {
        out->append(value);
    }
    out->append("}},\n");
}

// Joins the names in the order given: "a" and "b" become "a / b", and a single name stays as it
// is.
std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " / ") + name;
    return joined;
}

}  // namespace

void WriteTraceJson(const Timeline& timeline, Output* output) {
    std::map<uint32_t, ProcessInfo> processes;
    std::unordered_map<uint64_t, std::string> threadIds;  // pid and tid -> tid as written
    for (const TimelineEntry& entry : timeline.entries) {
        auto inserted = processes.emplace(entry.pidNumber, ProcessInfo{});
        ProcessInfo& process = inserted.first->second;
        // The map is sorted by process id, so the order of appearance is kept separately. The size
        // already includes the new process: if id 900 comes first and 40 second, they get 0 and 1,
        // although the map lists 40 first.
        if (inserted.second) process.order = static_cast<uint32_t>(processes.size() - 1);
        bool known = false;
        for (const std::string& name : process.names) known = known || name == entry.process;
        if (!known) process.names.push_back(entry.process);
        const uint64_t thread = static_cast<uint64_t>(entry.pidNumber) << 32 | entry.tidNumber;
        // The insertion succeeds only the first time a pair of process and thread id turns up, so
        // a thread is listed once, and the id text from its first entry is the one used in its
        // name.
        if (threadIds.emplace(thread, entry.tid).second) process.threads.push_back(entry.tidNumber);
    }

    std::string out = "{\"traceEvents\":[\n";
    for (const auto& item : processes) {
        const uint32_t pid = item.first;
        const ProcessInfo& process = item.second;
        AppendMetadata(&out, pid, 0, "process_name", "name", Joined(process.names), true);
        AppendMetadata(&out, pid, 0, "process_sort_index", "sort_index", std::to_string(process.order), false);
        for (size_t at = 0; at < process.threads.size(); ++at) {
            const uint32_t tid = process.threads[at];
            const std::string& written = threadIds[static_cast<uint64_t>(pid) << 32 | tid];
            AppendMetadata(&out, pid, tid, "thread_name", "name", "thread " + written, true);
            AppendMetadata(&out, pid, tid, "thread_sort_index", "sort_index", std::to_string(at), false);
        }
    }
    output->Write(out);

    for (size_t at = 0; at < timeline.entries.size(); ++at) {
        const TimelineEntry& entry = timeline.entries[at];
        out = "{\"ph\":\"i\",\"s\":\"t\"";
        // Timestamps in this format are in microseconds, so the place goes in unconverted.
        AppendJsonNumber(&out, "ts", entry.us);
        AppendJsonNumber(&out, "pid", entry.pidNumber);
        AppendJsonNumber(&out, "tid", entry.tidNumber);
        AppendJsonField(&out, "cat", EntryKindName(entry.parts.kind));
        AppendJsonField(&out, "name", entry.parts.name);
        out.append(",\"args\":{\"time\":");
        AppendJsonString(&out, entry.time);
        AppendJsonField(&out, "file", entry.file < timeline.files.size() ? timeline.files[entry.file].path : "");
        AppendJsonNumbers(&out, "slots", entry.slots);
        AppendJsonField(&out, "process", entry.process);
        AppendJsonField(&out, "module", entry.module);
        AppendJsonField(&out, "source", entry.source);
        AppendJsonNumber(&out, "line", entry.line);
        AppendJsonField(&out, "message", entry.parts.message);
        AppendJsonField(&out, "text", entry.text);
        // The last entry closes the list of events, metadata included, so it alone goes without a
        // comma.
        out.append(at + 1 < timeline.entries.size() ? "}},\n" : "}}\n");
        output->Write(out);
    }

    out = "],\n\"displayTimeUnit\":\"ms\",\n\"otherData\":{\"producer\":\"slotlog trace\"";
    AppendJsonField(&out, "first", timeline.first);
    AppendJsonField(&out, "last", timeline.last);
    AppendJsonNumber(&out, "entries", timeline.entries.size());
    AppendJsonNumber(&out, "errors", timeline.errors);
    AppendJsonField(&out, "filters", timeline.filters);
    AppendJsonNumber(&out, "left_out", timeline.leftOut);
    out.append(",\"files\":[");
    for (size_t at = 0; at < timeline.files.size(); ++at) {
        if (at) out.append(",");
        AppendJsonString(&out, timeline.files[at].path);
    }
    out.append("]}}\n");
    output->Write(out);
}
