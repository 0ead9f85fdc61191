#pragma once
// What the remote-administration classes ask of the person at a GUI
// program, as every program that opens a remote host installs it at
// start-up: the login dialog when a host refuses the account, message boxes,
// and the SSH host-key question. The classes ask from worker threads too;
// the dialog or box is then shown on the GUI thread while the worker waits.
#include <QString>

#include <functional>

#include "dbwizard_widgets/TovikDlgLogin.h"
#include "platform/ontapi/CertificateTrust.h"
#include "platform/ssh/HostKeys.h"

// The login request (the program's own "Login" dialog), the message sink,
// the host-key question and the filer-certificate question. Idempotent.
void InstallRemoteHostQuestions(const LoginDialogResource& login);

// The host-key question's text: for an unknown key the question whether to
// keep it, for a changed key the refusal naming both fingerprints.
QString HostKeyQuestionText(const platform::ssh::HostKeyPrompt& prompt);

// The filer-certificate question's text: for an untrusted certificate the
// question whether to keep it, for a changed one the refusal naming both
// fingerprints.
QString FilerCertificateQuestionText(const platform::ontapi::CertificatePrompt& prompt);

// Runs `work` on the GUI thread, the caller waiting when it is a worker.
// False, without running it, when there is no application.
bool RunOnGuiThread(const std::function<void()>& work);
