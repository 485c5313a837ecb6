#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class TFinsertrate;
}

namespace lumora {

/**
 * The rate dialog "插入语速": a slider from -10 to 15 and an OK button, no Cancel. Created once; the
 * slider keeps its last position for the next use. Stays on top, centred on the screen.
 */
class TFinsertrate : public QDialog {
    Q_OBJECT
public:
    explicit TFinsertrate(QWidget* parent = nullptr);
    ~TFinsertrate() override;

    Ui::TFinsertrate* ui() const { return m_ui.get(); }

    /**
     * Shows the dialog modally. Returns the slider's value when it closed with OK, nothing when it was
     * closed by its title bar (or Escape).
     */
    std::optional<int> chooseRate();

    /** TrackBar2Change: Label2 shows the position. */
    void TrackBar2Change(int value);

private:
    std::unique_ptr<Ui::TFinsertrate> m_ui;
};

} // namespace lumora
