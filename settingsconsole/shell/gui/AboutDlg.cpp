/*
 * Builds a fixed-size dialog once, in its constructor, from absolutely placed child widgets, and
 * paints a banner above them on each paint event. The two halves share kPictureHeight: the
 * constructor starts its rows below that height and the painting fills down to it. Link texts and
 * targets are read during construction, so an open box does not follow later changes to them. The
 * buttons hand over to console functions, except OK, which accepts the dialog.
 */
#include "settingsconsole/shell/gui/AboutDlg.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "gui/HyperLink.h"
#include "gui/TransparentStatic.h"
#include "platform/registry/MakerAddress.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/gui/ConsoleImages.h"

namespace {

// Returns the pointer it was given, so a widget can be created, named and placed in one
// expression; id 1391 gives the object name "id1391".
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("id%1").arg(id));
  return widget;
}

// With 86, the version row sits at y 98, the company row at 120 and the links at 148, 172 and 196,
// which clears the buttons at 260.
constexpr int kPictureHeight = 86;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("id100");
  setWindowTitle(kCaption);
  // Must come before the buttons, which are placed from width() and height(): OK lands at x 320, y
  // 260.
  setFixedSize(420, 300);
  QFont bold = font();
  bold.setBold(true);

  auto* version = Named(new CTransparentStatic(kVersion, this), 1391);
  version->setFont(bold);
  version->setGeometry(20, kPictureHeight + 12, 200, 18);
  Named(new CTransparentStatic(kBuild, this), 1394)->setGeometry(220, kPictureHeight + 12, 180, 18);
  Named(new CTransparentStatic(kCompany, this), 1393)->setGeometry(20, kPictureHeight + 34, 380, 18);

  struct Line {
    int labelId;
    const char* label;
    int linkId;
    QString text;
    QString url;
  };
  // Shown text and target are kept apart because the mail rows need "mailto:" in the target only.
  const Line lines[] = {
      {1458, "Company Website:", 1357, QString::fromStdString(platform::registry::ReadMakerWebAddress()),
       QString::fromStdString(platform::registry::MakerWebUrl())},
      {1459, "Support Email:", 1435, QString::fromLatin1(console::kSupportAddress),
       "mailto:" + QString::fromLatin1(console::kSupportAddress)},
      {1460, "Sales Email:", 1448, QString::fromLatin1(console::kSalesAddress),
       "mailto:" + QString::fromLatin1(console::kSalesAddress)},
  };
  int y = kPictureHeight + 62;
  for (const Line& line : lines) {
    auto* label = Named(new CTransparentStatic(line.label, this), line.labelId);
    label->setFont(bold);
    label->setGeometry(20, y, 130, 18);
    auto* link = Named(new CHyperLink(line.text, this), line.linkId);
    link->move(155, y);
    link->SetURL(line.url);
    y += 24;
  }

  auto* home = Named(new QPushButton("Home Page", this), 1462);
  home->setGeometry(20, height() - 40, 100, 26);
  connect(home, &QPushButton::clicked, this, [] { console::OpenProductHomePage(); });
  auto* products = Named(new QPushButton("Other Products", this), 1463);
  products->setGeometry(128, height() - 40, 110, 26);
  connect(products, &QPushButton::clicked, this, [] { console::OpenProductListPage(); });
  auto* ok = Named(new QPushButton("OK", this), 1);
  ok->setGeometry(width() - 100, height() - 40, 80, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The box's picture across the top: the product's name on a blue band.
  QPainter painter(this);
  const QRect band(0, 0, width(), kPictureHeight);
  QLinearGradient gradient(band.topLeft(), band.topRight());
  gradient.setColorAt(0, QColor(20, 70, 150));
  gradient.setColorAt(1, QColor(120, 170, 230));
  painter.fillRect(band, gradient);
  painter.drawPixmap(20, 20, ConsoleImage(64).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  QFont title = font();
  title.setPixelSize(20);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QRect(76, 14, width() - 90, 30), Qt::AlignLeft | Qt::AlignVCenter, "VarnelAuditor");
  // Starts again from font(), so the title's bold does not carry over.
  QFont sub = font();
  sub.setPixelSize(13);
  painter.setFont(sub);
  painter.drawText(QRect(76, 44, width() - 90, 22), Qt::AlignLeft | Qt::AlignVCenter, "for File Server");
}
