// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/progress.h"
#include "lineops/settings.h"

#include <memory>
#include <string>

namespace ui {

class ViewerPane;

// One file on its way into a viewer pane, in three steps so that the slow
// middle one can run on another thread: made on the user-interface thread
// (it notes the pane's charset and width), run on any thread (it reads the
// file and lays out its rows, touching no widget), then shown in the pane on
// the user-interface thread. The pane keeps what it showed until the last step.
class FileLoad {
public:
    FileLoad(const ViewerPane& pane, std::string fileName);
    ~FileLoad();
    FileLoad(const FileLoad&) = delete;
    FileLoad& operator=(const FileLoad&) = delete;

    // Reads and lays out the file. `progress` hears how far it is, as one
    // run of Stage::Reading over reading and laying out together, and can stop
    // it (lineops::ECancelled). Throws what ViewerPane::showFile throws.
    void run(lineops::Progress* progress);

    // Replaces the pane's text with the file's; only after run() succeeded.
    void showIn(ViewerPane& pane);

private:
    struct Content;

    std::string m_fileName;
    lineops::TextSettings m_settings;
    int m_columns;
    std::unique_ptr<Content> m_content;
};

} // namespace ui
