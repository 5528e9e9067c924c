// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <window/errordisplay.h>
#include <window/filedialogs.h>

#include <QCursor>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace testsupport {

// Records each error box instead of showing it, with the cursor in force at
// that moment.
class RecordingBoxes : public ui::MessageBoxes {
public:
    struct Box {
        QString caption;
        QString text;
        bool busyCursor;
    };
    void critical(QWidget*, const QString& caption, const QString& text) override
    {
        boxes.push_back({caption, text, QGuiApplication::overrideCursor() != nullptr});
    }
    // Answers each question from `answers` in turn, yes once they run out.
    bool question(QWidget*, const QString&, const QString& text) override
    {
        questions.push_back(text);
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Box> boxes;
    std::vector<QString> questions;
    std::deque<bool> answers;
};

// Answers file dialogs from a queue; an empty queue cancels.
class ScriptedDialogs : public ui::FileDialogRunner {
public:
    std::optional<ui::FileDialogAnswer> run(QWidget*, const ui::FileDialogRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        const Answer answer = answers.front();
        answers.pop_front();
        if (!answer.chosen)
            return std::nullopt;
        return answer.choice;
    }
    void choose(const QString& name, const QString& filter = {}) { answers.push_back({true, {name, filter, {}}}); }
    void cancel() { answers.push_back({false, {}}); }

    struct Answer {
        bool chosen;
        ui::FileDialogAnswer choice;
    };
    std::deque<Answer> answers;
    std::vector<ui::FileDialogRequest> requests;
};

} // namespace testsupport
