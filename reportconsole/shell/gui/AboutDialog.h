#pragma once
// "About VarnelAuditor for File Server" (Help menu, command 57664): version,
// build, the maker's notice and its web and mail links. Controls carry their
// old ids as object names.
#include <QDialog>

inline constexpr const char* kAboutVersionText = "Version 15.3";
inline constexpr const char* kAboutBuildText = "Build : 12355";
// Pages of the maker's site, under its web address (platform/registry/MakerAddress.h).
inline constexpr const char* kMakerProductPage = "products/file-server-auditor/";
inline constexpr const char* kMakerProductList = "products/";
inline constexpr const char* kMakerSupportMail = "mailto:support@varnel.example";
inline constexpr const char* kMakerSalesMail = "mailto:sales@varnel.example";

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // Opens an address; replaced by tests.
  static void SetOpener(int (*opener)(const QString& url));
};
