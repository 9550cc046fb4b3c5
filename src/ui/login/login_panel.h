#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class LoginPanel;
}

class QLineEdit;
class QPushButton;

namespace gelmira {

// The login panel: a login field (starting as "Login"), a masked password
// field and "Confirmer". Entering a field empties it; Enter in the password
// field confirms as the button does, Enter in the login field does nothing.
// The panel only collects the two texts: the station judges them.
class LoginPanel : public QWidget {
    Q_OBJECT

public:
    explicit LoginPanel(QWidget* parent = nullptr);
    ~LoginPanel() override;

    // Shows the panel afresh: "Login" in the login field, the focus there.
    void present();
    void clearPassword();

    QLineEdit* loginField() const;
    QLineEdit* passwordField() const;
    QPushButton* confirmButton() const;

signals:
    void confirmed(QString login, QString password);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void confirm();

    std::unique_ptr<Ui::LoginPanel> ui_;
};

} // namespace gelmira
