// The Select Processor dialog (206) and the About box (100).
#pragma once

#include <QDialog>

#include <functional>

class AppMessages;
class ProcessorBinding;
class QListWidget;
class QTimer;
class QLabel;

class SelectProcessorDialog : public QDialog {
    Q_OBJECT

public:
    // canReplace: the bound library may be released (no session is open).
    // While a session is open the processor in use stays; the dialog then
    // only shows the list.
    SelectProcessorDialog(ProcessorBinding& binding, AppMessages& messages, bool canReplace, QWidget* parent);
    ~SelectProcessorDialog() override;

    QListWidget* List() const { return list_; }
    // OK and Browse as the buttons run them (Browse with the chosen path).
    void Ok();
    void Browse(const QString& path);
    // The file dialog of Browse; tests put their own answer in.
    std::function<QString(QWidget*)> choosePath;
    // Set on a successful OK: the name of the bound processor.
    QString boundName;

private:
    void Fill();

    class Model;
    Model* model_;
    QListWidget* list_;
    bool canReplace_;
    AppMessages& messages_;
};

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent);
    int PictureIndex() const { return picture_; }
    int PictureX() const { return x_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Step();

    QTimer* timer_;
    int picture_ = 0;
    int x_ = -32;
};

inline constexpr const char* kAboutVersionText = "ZEMO, Version 3.16";
inline constexpr const char* kAboutDateText = "Nov 20 1998";
