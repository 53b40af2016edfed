#include "input/sessions.h"

#include <map>
#include <string.h>

#include "init/parse_setting.h"
#include "init/setting_keys.h"
#include "init/settings_report.h"

namespace {

bool KeyIs(const ReportSettingParts& parts, const char* key) {
    return parts.keyLength == strlen(key) && memcmp(parts.key, key, parts.keyLength) == 0;
}

std::string Shown(const ReportSettingParts& parts) {
    std::string value(parts.shown, parts.shownLength);
    if (parts.isDefault) value += " (default)";
    return value;
}

std::string Bare(const std::string& shown) {
    size_t mark = shown.find(" (default)");
    return mark == std::string::npos ? shown : shown.substr(0, mark);
}

}  // namespace

uint32_t LogSession::ringLines() const {
    uint32_t number = 0;
    std::string value = Bare(maxLines);
    if (value.empty() || ParseNumber(value.c_str(), &number) != NUMBER_VALID) return 0;
    return number;
}

bool LogSession::wraps() const { return Bare(wrapAtMax) == "yes"; }

void SessionScanner::Line(uint32_t kind, const LogLineFields& fields, uint32_t slot) {
    // Only a first line of the text column's width can open a session, and
    // only continuation lines fill those still waiting for lines.
    if (kind == LOG_LINE_FIRST && fields.textLength != SLOTLOG_TEXT_WIDTH) return;
    if (kind == LOG_LINE_CONTINUATION && waiting_ == 0) return;
    if (kind != LOG_LINE_FIRST && kind != LOG_LINE_CONTINUATION) return;
    ReportSettingParts parts;
    uint32_t line = ParseReportLine(fields.text, fields.textLength, &parts);
    if (kind == LOG_LINE_FIRST) {
        if (line != REPORT_LINE_SEPARATOR) return;
        LogSession session;
        session.stamp.assign(fields.stamp, SLOTLOG_STAMP_WIDTH);
        session.module.assign(fields.module, fields.moduleLength);
        session.process.assign(fields.process, fields.processLength);
        session.processId = fields.processId;
        session.slot = slot;
        sessions_.push_back(session);
        ++waiting_;
        return;
    }
    if (line != REPORT_LINE_SETTING && line != REPORT_LINE_ERROR) return;
    uint32_t count = 0;
    const SettingKeyInfo* keys = SettingKeyList(&count);
    uint32_t key = count;
    if (line == REPORT_LINE_SETTING) {
        for (key = 0; key < count && !KeyIs(parts, keys[key].key); ++key) {
        }
        if (key == count) return;
    }
    // Report lines of sessions started at the same time may interleave: each
    // goes to the oldest session still waiting for it. An error line belongs
    // to the setting line after it.
    for (LogSession& session : sessions_) {
        if (session.complete || (key < count && (session.keysSeen >> key & 1))) continue;
        if (line == REPORT_LINE_ERROR) {
            ++session.errorLines;
            return;
        }
        session.keysSeen |= 1u << key;
        std::string* value = KeyIs(parts, "Timeout")     ? &session.timeout
                             : KeyIs(parts, "WrapAtMax") ? &session.wrapAtMax
                             : KeyIs(parts, "MaxLines")  ? &session.maxLines
                                                         : nullptr;
        if (value != nullptr) *value = Shown(parts);
        session.complete = key == count - 1;
        if (session.complete) --waiting_;
        return;
    }
}

std::vector<std::string> SessionScanner::Warnings(uint32_t lines) const {
    std::vector<std::string> warnings;
    // Each module's latest session tells how it writes now.
    std::map<std::string, const LogSession*> latest;
    for (const LogSession& session : sessions_) {
        if (!session.wrapAtMax.empty()) latest[session.module] = &session;
    }
    if (latest.empty()) return warnings;
    std::string settings;
    bool disagree = false;
    const LogSession* first = latest.begin()->second;
    uint32_t largestRing = 0;
    bool ring = true;
    for (const auto& [module, session] : latest) {
        if (session->wraps() != first->wraps() || session->ringLines() != first->ringLines()) {
            disagree = true;
        }
        if (!session->wraps() || session->ringLines() == 0) ring = false;
        if (session->ringLines() > largestRing) largestRing = session->ringLines();
        settings += (settings.empty() ? "" : ", ") + module + " WrapAtMax " +
                    Bare(session->wrapAtMax) + " MaxLines " +
                    (session->maxLines.empty() ? "-" : Bare(session->maxLines));
    }
    if (disagree) {
        warnings.push_back("modules sharing the file disagree on WrapAtMax or MaxLines (" +
                           settings +
                           "): the file is no ring of either size and grows beyond the smaller");
    }
    if (ring && lines > largestRing) {
        warnings.push_back("the file holds " + std::to_string(lines) +
                           " lines, more than the ring of " + std::to_string(largestRing) +
                           " lines its sessions were written with");
    }
    return warnings;
}
