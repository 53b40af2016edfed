// The timeline as one self-contained HTML page: the page of
// tools/slotlog/views/report/ with the entries as JSON in its data element (the
// fields are listed at the top of report.js).
#ifndef SLOTLOG_TOOLS_REPORT_HTML_H
#define SLOTLOG_TOOLS_REPORT_HTML_H

#include "views/timeline.h"

void WriteReportHtml(const Timeline& timeline, Output* output);

#endif  // SLOTLOG_TOOLS_REPORT_HTML_H
