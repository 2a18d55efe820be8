// The video compression dialog shown before a recording starts: the
// compressor (only full, uncompressed frames are offered) and the data rate
// it would keep to. Cancel means no recording.
#pragma once

#include <wx/dialog.h>

class wxChoice;

class CodecDialog : public wxDialog {
public:
    static constexpr int kCompressorId = 1100;
    static constexpr int kDataRateCheckId = 1101;
    static constexpr int kDataRateId = 1102;

    explicit CodecDialog(wxWindow* parent);
    // The compressor chosen: 0, full frames.
    int Compressor() const;

private:
    wxChoice* compressor_ = nullptr;
};
