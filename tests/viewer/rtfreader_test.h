#pragma once

#include <QObject>

// The RTF reader on small documents.
class RtfReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsText_data();
    void readsText();
    void refusesWhatIsNotRtf_data();
    void refusesWhatIsNotRtf();
    void readsFormats();
    void readsParagraphLayout();
};
