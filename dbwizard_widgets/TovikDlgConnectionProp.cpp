/*
 * Edits two time-outs, held as text in connection_ and query_ and copied to the edits when the
 * dialog is first shown. Changes to an edit, whether typed, pasted, stepped or set by code, pass
 * through OnEdited, which replaces refused text. OK copies the edits back, and the caller reads
 * them with GetTimeouts. SetTimeouts therefore has to come before the first show.
 */
#include "dbwizard_widgets/TovikDlgConnectionProp.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/TimeoutText.h"

// The up-down buttons beside an edit: each press sets the edit to its number
// plus or minus one, kept in the range; so do the arrow keys in the edit.
class CTimeoutSpin : public QWidget {
 public:
  // The edit must exist already, because the constructor installs a filter on it. It is neither
  // created nor deleted here.
  CTimeoutSpin(QLineEdit* buddy, int maximum, QWidget* parent) : QWidget(parent), buddy_(buddy), maximum_(maximum) {
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(QStringLiteral("up"));
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {up, down}) {
      // A held button keeps emitting clicked and so keeps stepping. Taking no focus leaves the
      // caret in the edit.
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setFixedSize(16, 11);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    buddy_->installEventFilter(this);
  }

  void Step(int delta) {
    // Starts from whatever the edit holds, with an empty text read as 0. At a maximum of 30000, a
    // step up from 30000 stays there, and a step down from an empty edit gives 0.
    long long value = LeadingNumber(buddy_->text()) + delta;
    if (value < 0) value = 0;
    if (value > maximum_) value = maximum_;
    buddy_->setText(QString::number(value));  // no thousands separator
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        Step(key == Qt::Key_Up ? 1 : -1);
        // The arrow key is used up here and does not reach the edit.
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  QLineEdit* buddy_;
  int maximum_;
};

namespace {

// Typing takes digits only; pasted text reaches the change check.
class DigitsOnlyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // Arrow keys carry no text and Backspace carries a control character, so both pass; "a" or a
      // blank is a single printable non-digit and is dropped.
      if (!key->matches(QKeySequence::Paste) && text.size() == 1 && text[0].isPrint() && !text[0].isDigit()) {
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

CTovikDlgConnectionProp::CTovikDlgConnectionProp(QWidget* parent, const ConnectionPropResource& resource)
    : QDialog(parent), resource_(resource) {
  setObjectName(ControlName(resource_.dialogId));
  setWindowTitle(QStringLiteral("Change Connection Properties"));

  // One filter serves both edits and is deleted with the dialog, its parent.
  auto* digits = new DigitsOnlyFilter(this);
  auto makeEdit = [&](int id) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(ControlName(id));
    // Both limits have five digits. Up to 99999 can still be typed, which the change check then
    // brings down to the limit.
    edit->setMaxLength(5);
    edit->setFixedWidth(60);
    edit->installEventFilter(digits);
    return edit;
  };
  connectionEdit_ = makeEdit(resource_.connectionEditId);
  queryEdit_ = makeEdit(resource_.queryEditId);
  connectionSpin_ = new CTimeoutSpin(connectionEdit_, kConnectionTimeoutLimit, this);
  connectionSpin_->setObjectName(ControlName(resource_.connectionSpinId));
  querySpin_ = new CTimeoutSpin(queryEdit_, kQueryTimeoutLimit, this);
  querySpin_->setObjectName(ControlName(resource_.querySpinId));
  auto* reset = new QPushButton(QStringLiteral("Reset All"), this);
  reset->setObjectName(ControlName(resource_.resetButtonId));
  // Without auto-default, Reset All and Cancel do not take over from OK as the button that Enter
  // presses when they get the focus.
  reset->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("IDOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("IDCANCEL"));
  cancel->setAutoDefault(false);

  auto* group = new QGroupBox(QStringLiteral("Connection"), this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Connection time-out :"), group), 0, 0);
  grid->addWidget(connectionEdit_, 0, 1);
  grid->addWidget(connectionSpin_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("seconds"), group), 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Query time-out :"), group), 1, 0);
  grid->addWidget(queryEdit_, 1, 1);
  grid->addWidget(querySpin_, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("seconds"), group), 1, 3);
  grid->setColumnStretch(4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(reset);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Change connection properties for the database."), this));
  layout->addWidget(group);
  layout->addLayout(buttons);

  // Connected before any text is loaded, so the values set in OnInitDialog are checked too.
  connect(connectionEdit_, &QLineEdit::textChanged, this,
          [this] { OnEdited(connectionEdit_, kConnectionTimeoutLimit); });
  connect(queryEdit_, &QLineEdit::textChanged, this, [this] { OnEdited(queryEdit_, kQueryTimeoutLimit); });
  connect(reset, &QPushButton::clicked, this, &CTovikDlgConnectionProp::OnResetAll);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &CTovikDlgConnectionProp::reject);
}

void CTovikDlgConnectionProp::SetTimeouts(const QString& connection, const QString& query) {
  connection_ = connection;
  query_ = query;
}

void CTovikDlgConnectionProp::GetTimeouts(QString& connection, QString& query) const {
  connection = connection_;
  query = query_;
}

void CTovikDlgConnectionProp::showEvent(QShowEvent* event) {
  // A dialog can be shown again after being hidden. The flag makes the stored values load once, so
  // a later show does not overwrite what was typed.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CTovikDlgConnectionProp::OnInitDialog() {
  // An empty connection time-out means that no values were given, and both defaults are taken,
  // also in place of a query time-out that was set.
  if (connection_.isEmpty()) {
    connection_ = resource_.defaultConnectionTimeout;
    query_ = resource_.defaultQueryTimeout;
  }
  connectionEdit_->setText(connection_);
  queryEdit_->setText(query_);
}

void CTovikDlgConnectionProp::OnEdited(QLineEdit* edit, int limit) {
  // setText below emits textChanged and so calls this method again before it returns; the flag
  // ends that inner call.
  if (correcting_) return;
  QString corrected;
  if (!CorrectTimeoutText(edit->text(), limit, corrected)) return;
  correcting_ = true;
  edit->setText(corrected);
  // With the correction selected, the next digit replaces it: typing 5 after a corrected "0" gives
  // "5", not "05".
  edit->selectAll();  // the whole text selected, the caret at its end
  correcting_ = false;
}

// Changes the stored values as well as the edits, so GetTimeouts returns the defaults from here
// on, until OK stores the edits' text.
void CTovikDlgConnectionProp::OnResetAll() {
  connection_ = resource_.defaultConnectionTimeout;
  query_ = resource_.defaultQueryTimeout;
  connectionEdit_->setText(connection_);
  queryEdit_->setText(query_);
}

void CTovikDlgConnectionProp::OnOK() {
  // The change check lets blanks through, so they are cut here: a pasted " 25" is stored as "25".
  // An empty edit is stored as empty text.
  connection_ = connectionEdit_->text().trimmed();
  query_ = queryEdit_->text().trimmed();
  done(kIdOk);
}

// QDialog's own reject would return 0. This override makes the Cancel button and closing the
// window both return 2, the value callers compare with.
void CTovikDlgConnectionProp::reject() { done(kIdCancel); }

void CTovikDlgConnectionProp::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // QDialog would answer Escape with reject(), so the key must not reach the base class. Other
    // keys do, which keeps Enter pressing the default button.
    event->accept();  // Escape does not close this dialog
    return;
  }
  QDialog::keyPressEvent(event);
}
