#pragma once
// Puts the alert and watch half into a frame: a CAlertCenter becomes the
// frame's alert sink, with the frame's error log (and its lock) for its
// failures, the intake's audit database settings cache to empty when the
// connection file changes, the intake's duplicate filter for the hold time,
// and, while it runs, the error log as the e-mail sender's log ("Msg Err: ").
//
// Call before CMainFrame::OnCreate; after it, Start(frame.Loop()) on the
// returned center runs the first reload and poll and arms their timers.
#include "server/AlertCenter.h"

class CMainFrame;

CAlertCenter& AttachAlertCenter(CMainFrame& frame);
CAlertCenter& AttachAlertCenter(CMainFrame& frame, CAlertCenter::Options options);
