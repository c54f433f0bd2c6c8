#pragma once
// The dynamic-DNS check of easy mode's step 6, for any front end (the page's thread, the ipcam
// tool): the camera's own DDNS settings where its family reads them, then the registration,
// asked of the camera itself or of the check service (HTTP on port 808 of the DDNS server).
// The check reports each stage and its outcome; what to say of them is the front end's.

#include "CameraCapabilities.h"
#include "DdnsCheckService.h"

struct TDdnsAccount {
    QString server;
    QString user;
    QString password;
};

class IDdnsCheckReport {
public:
    virtual ~IDdnsCheckReport() = default;
    virtual void ReadingSettings() {}
    // Stage 1's outcome; the check goes on after kComplete only.
    virtual void SettingsRead(TDdnsConfig status) { (void)status; }
    virtual void AskingCamera() {}
    virtual void CameraAnswered(TDdnsRegistration registration) { (void)registration; }
    virtual void AskingService() {}
    virtual void ServiceAnswered(const ddns::TRemoteAnswer& remote) { (void)remote; }
    // Only after the service called the account offline: whether the account logs in.
    virtual void AuthAnswered(const ddns::TAuthAnswer& auth) { (void)auth; }
};

// Step 7's check: can the camera be reached from the Internet? The service gives the account's
// public address, then is asked (up to kReachAttempts times, with a pause of kReachPauseMs after
// each miss) to fetch a file from there.
enum class TReachOutcome { kReached, kNotReached, kNoReply };

class IReachCheckReport {
public:
    virtual ~IReachCheckReport() = default;
    // The service's word on the account; the check goes on only when it is online.
    virtual void ServiceAnswered(const ddns::TRemoteAnswer& remote) { (void)remote; }
    // The count the page shows: 1 before the first fetch, n + 1 after the pause that follows
    // each fetch n that did not reach the camera (so kReachAttempts + 1 after the last one).
    virtual void Attempt(int n) { (void)n; }
    virtual void Outcome(TReachOutcome outcome) { (void)outcome; }
};

inline constexpr int kReachAttempts = 3;
inline constexpr int kReachPauseMs = 500;

// On the calling thread; fetch and cancel as for RunDdnsCheck.
void RunReachCheck(const QString& ddnsServer, const QString& ddnsUser, const TCancelToken& cancel,
                   ddns::TDdnsCheckService::Fetch fetch, IReachCheckReport& report);

// Runs the whole check on the calling thread (it blocks for the camera's and the service's
// time limits). account starts as the record's values; stage 1 replaces them with the
// camera's own when it reads them. fetch, when given, replaces the service's HTTP GET (tests);
// either way the requests end early once cancel is cancelled, and nothing more is reported.
void RunDdnsCheck(ICameraFamily& family, const TDevInfo& rec, const TLogin& login, TDdnsAccount& account,
                  const TCancelToken& cancel, ddns::TDdnsCheckService::Fetch fetch, IDdnsCheckReport& report);
