/*
 * Installs a message box handler for this object's lifetime that records each box's text, caption
 * and flags and answers IDOK; the destructor removes the handler again.
 */
#pragma once
// Catches the message boxes of one test instead of printing them.

#include "platform/MessageBox.h"

#include <string>
#include <vector>

struct ShownMessage {
    std::string text;
    std::string caption;
    unsigned flags;
};

class MessageLog {
public:
    MessageLog() {
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned flags) {
                shown.push_back({text, caption, flags});
                return platform::IDOK;
            });
    }
    ~MessageLog() { platform::SetMessageBoxHandler({}); }
    // Not copyable, since the installed handler holds this object's address.
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::vector<ShownMessage> shown;
};
