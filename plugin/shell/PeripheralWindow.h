// What the interrupt, timer and terminal windows share: living inside the
// container the host made, the host's refresh and prompt messages, and the
// status and tool-tip texts of the controls.
#pragma once

#include <QByteArray>
#include <QWidget>

#include <cstdint>

class WindowMessageEvent;

class PeripheralWindow : public QWidget {
public:
    // Fills `container` (see common/PluginWindows.h) and takes its title.
    PeripheralWindow(int identifier, QWidget* container, const QString& title);

    int Identifier() const { return identifier_; }
    QWidget* Container() const { return container_; }
    // Re-reads the registers; the base has nothing to show.
    virtual void UpdateDisplay() {}

protected:
    bool event(QEvent* e) override;
    // Messages the base does not answer itself.
    virtual void HandleMessage(WindowMessageEvent& message);
    // Names the control "id<number>" and gives it its status and tool-tip texts.
    template <typename W> W* Control(W* widget, int identifier)
    {
        NameControl(widget, identifier);
        return widget;
    }
    void NameControl(QWidget* widget, int identifier);

    const int32_t language_;

private:
    const int identifier_;
    QWidget* const container_;
    QByteArray prompt_;  // the answer to the last prompt message
};
