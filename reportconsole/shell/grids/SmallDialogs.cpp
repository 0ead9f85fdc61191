/*
 * Builds the console's progress, loading and alert windows and plugs them into the main frame as
 * hooks. The progress window comes from a factory, one per request, while a single loading window
 * and a single alert are reused and merely hidden between uses. The loading window disables its
 * owner and remembers whether it did so, which decides if hiding it enables the owner again. Both
 * dialogs swallow Enter and Escape, so neither key dismisses them while work is running.
 */
#include "reportconsole/shell/grids/SmallDialogs.h"

#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// The opacity is read once, when the alert is built; the closing time is read at each Popup, so a
// change to it applies from the next alert on.
ReportAlertConstants g_reportAlertConstants;

namespace {

void WhiteBackground(QWidget* w) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, Qt::white);
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

// A missing animation leaves the window without one.
QMovie* StartMovie(const char* path, QLabel* label) {
  // The label owns the movie. An invalid movie is returned too, never null, so Close can stop it
  // without a test.
  auto* movie = new QMovie(QString::fromLatin1(path), QByteArray(), label);
  if (!movie->isValid()) return movie;
  label->setMovie(movie);
  movie->start();
  return movie;
}

// QDialog would otherwise take Escape as a reject and Enter as a click on a default button.
bool IsEnterOrEscape(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

}  // namespace

CTovikDlgAnimate::CTovikDlgAnimate(QWidget* parent) : QDialog(parent) {
  Q_INIT_RESOURCE(report_grid_pictures);
  setObjectName(QStringLiteral("id341"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  WhiteBackground(this);
  animation_ = new QLabel(this);
  animation_->setObjectName(QStringLiteral("id1053"));
  animation_->setAlignment(Qt::AlignCenter);
  animation_->setFixedSize(40, 40);
  movie_ = StartMovie(kProgressAnimation, animation_);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("id1044"));
  message_->setWordWrap(true);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  stop_->setObjectName(QStringLiteral("id2"));
  stop_->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("id1"));
  ok->hide();
  connect(stop_, &QPushButton::clicked, this, &CTovikDlgAnimate::OnStop);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(animation_);
  layout->addWidget(message_, 1);
  layout->addWidget(stop_);
  resize(380, 64);
}

CTovikDlgAnimate::~CTovikDlgAnimate() = default;

void CTovikDlgAnimate::SetText(const QString& text) { message_->setText(text); }

// Stop shows only if it has something to do, so m_pStopFlag must be set before this call. The
// window is centred on the owner: at 380 by 64 its own centre is (189, 31), so an owner centred at
// (800, 500) puts it at (611, 469).
void CTovikDlgAnimate::Show(std::function<void()> onStop) {
  onStop_ = std::move(onStop);
  stop_->setVisible(static_cast<bool>(onStop_) || m_pStopFlag != nullptr);
  if (parentWidget() != nullptr) {
    const QRect owner = parentWidget()->window()->geometry();
    move(owner.center() - rect().center());
  }
  show();
}

void CTovikDlgAnimate::Close() {
  movie_->stop();
  hide();
}

void CTovikDlgAnimate::OnStop() {
  // The flag only goes from 0 to 1; the window stays until its owner closes it.
  if (!stop_->isEnabled()) return;
  // Disabled before the callback runs, so a second call ends at the check above and the owner is
  // told once.
  stop_->setEnabled(false);
  if (m_pStopFlag != nullptr) *m_pStopFlag = 1;
  if (onStop_) onStop_();
}

void CTovikDlgAnimate::keyPressEvent(QKeyEvent* event) {
  if (IsEnterOrEscape(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

CTovikDlgRefreshReport::CTovikDlgRefreshReport(const QString&) {
  Q_INIT_RESOURCE(report_grid_pictures);
  setObjectName(QStringLiteral("id330"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  WhiteBackground(this);
  image_ = new QLabel(this);
  image_->setObjectName(QStringLiteral("id1043"));
  image_->setGeometry(15, 12, 32, 32);
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  stop_->setObjectName(QStringLiteral("id1086"));
  stop_->setAutoDefault(false);
  // The button goes dead after one click; the next ShowModeless enables it again.
  connect(stop_, &QPushButton::clicked, this, [this] {
    stop_->setEnabled(false);
    emit stopRequested();
  });
  setFixedSize(420, 56);
  // With the width of 420 the button spans 350 to 411, which leaves a margin of 8 pixels on the
  // right.
  stop_->setGeometry(width() - 70, 16, 62, 24);
}

CTovikDlgRefreshReport::~CTovikDlgRefreshReport() { DestroyWindow(); }

// The window has no parent, so disabling the owner doesn't disable Stop. On a repeated call the
// owner is already disabled and m_bOwnerDisabled keeps its earlier value, so DestroyWindow still
// knows whether to enable it.
bool CTovikDlgRefreshReport::ShowModeless(QWidget* frame) {
  m_pOwner = frame != nullptr ? frame->window() : nullptr;
  stop_->setEnabled(true);
  if (m_pOwner != nullptr && m_pOwner->isEnabled()) {
    m_pOwner->setEnabled(false);
    m_bOwnerDisabled = true;
  }
  if (movie_ == nullptr) movie_ = StartMovie(kLoadingAnimation, image_);
  if (m_pOwner != nullptr) move(m_pOwner->geometry().center() - rect().center());
  show();
  if (!isVisible()) {
    DestroyWindow();
    return false;
  }
  return true;
}

// Can be called repeatedly, and the destructor does so: the cleared flag keeps a later call from
// enabling an owner that someone else has disabled since.
void CTovikDlgRefreshReport::DestroyWindow() {
  if (movie_ != nullptr) movie_->stop();
  hide();
  if (m_bOwnerDisabled && m_pOwner != nullptr) m_pOwner->setEnabled(true);
  m_bOwnerDisabled = false;
}

void CTovikDlgRefreshReport::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  QFont font = QApplication::font();
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // While Stop shows, the text runs from x = 60 to 342 of the 420 pixels, between the animation
  // and the button at 350; without it the text gets the 76 pixels back.
  painter.drawText(rect().adjusted(60, 15, -1 - (stop_->isVisible() ? 76 : 0), -15), Qt::TextWordWrap,
                   QString::fromLatin1(kLoadingReportText));
}

void CTovikDlgRefreshReport::keyPressEvent(QKeyEvent* event) {
  if (IsEnterOrEscape(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

CTovikDlgPopup::CTovikDlgPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  Q_INIT_RESOURCE(report_grid_pictures);
  setObjectName(QStringLiteral("id373"));
  setWindowTitle(QString::fromLatin1(kAlertCaption));
  setAttribute(Qt::WA_ShowWithoutActivating);
  WhiteBackground(this);
  setWindowOpacity(g_reportAlertConstants.transparency / 255.0);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("id1127"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("id1126"));
  message_->setWordWrap(true);
  auto* stop = new QPushButton(QStringLiteral("Stop"), this);
  stop->setObjectName(QStringLiteral("id1128"));
  stop->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(72, 12, 16, 12);
  layout->addWidget(title_);
  layout->addWidget(message_, 1);
  setFixedSize(335, 146);
  closeTimer_.setSingleShot(true);
  // Closing only hides the alert, since it isn't set to delete itself, so the same object can pop
  // up again.
  connect(&closeTimer_, &QTimer::timeout, this, &QWidget::close);
}

void CTovikDlgPopup::SetMessageText(const QString& text) {
  message_->setText(text);
  update();
}

void CTovikDlgPopup::SetTitleText(const QString& text) {
  title_->setText(text);
  update();
}

QString CTovikDlgPopup::MessageText() const { return message_->text(); }
QString CTovikDlgPopup::TitleText() const { return title_->text(); }

void CTovikDlgPopup::Popup() {
  // Bottom right of the screen, as desktop alerts sit.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On an available area of 1920 by 1040 at the origin, the 335 by 146 alert lands at (1576,
    // 885).
    move(area.bottomRight() - QPoint(width() + 8, height() + 8));
  }
  show();
  // Starting a running timer restarts it, so a new message gets the full period.
  closeTimer_.start(g_reportAlertConstants.closeAfterMs);
}

// The loading window sits behind a shared pointer because a std::function needs copyable captures,
// and it is created at the first show.
void InstallReportSmallWindows(CMainFrame& frame) {
  frame.SetProgressFactory([](QWidget* parent) -> std::unique_ptr<FrameProgressWindow> {
    return std::make_unique<CTovikDlgAnimate>(parent);
  });
  // One loading window for the frame's life; it disables the frame only when
  // it found it enabled, so an owner disabled before stays so.
  auto loading = std::make_shared<std::unique_ptr<CTovikDlgRefreshReport>>();
  frame.SetLoadingWindowHook([&frame, loading](bool show) {
    if (show) {
      if (!*loading) *loading = std::make_unique<CTovikDlgRefreshReport>();
      (*loading)->ShowModeless(&frame);
    } else if (*loading) {
      (*loading)->DestroyWindow();
    }
  });
  auto* alert = new CTovikDlgPopup(&frame);
  frame.SetAlertHook([alert](const QString& text, const QString& title) {
    alert->SetMessageText(text);
    alert->SetTitleText(title);
    alert->Popup();
  });
}
