// The timeline as a trace in the Chrome Trace Event Format (the JSON object
// form), which Perfetto's UI and chrome://tracing open as it is.
//
// One thread-scoped instant event ("ph":"i", "s":"t") per entry, at its
// place on the timeline (ReadTimeline), in the order the files were
// merged; "pid" and "tid" are the ids the line shows, as numbers; "cat" is
// the kind of entry (function, params, variable, comment, error, session,
// other), "name" the function or variable name, the first words of a
// comment, the error code; "args" hold the time stamp as written, the file,
// the slots, the process, module and source columns, the source line, the
// entry's own text and its whole text. Function entries stay instants: the
// file does not say when a function returned. Before the entries, metadata
// events ("ph":"M") name every process by its process column and every
// thread by its id, and sort them in the order they first appear.
#ifndef SLOTLOG_TOOLS_TRACE_JSON_H
#define SLOTLOG_TOOLS_TRACE_JSON_H

#include "views/timeline.h"

void WriteTraceJson(const Timeline& timeline, Output* output);

#endif  // SLOTLOG_TOOLS_TRACE_JSON_H
