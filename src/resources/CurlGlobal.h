#pragma once

// libcurl's process-wide set-up, done once for every caller of this library: curl_global_init is
// not thread-safe, so two call sites each with a once-flag of its own could race. Never cleaned
// up: worker threads may still be inside a transfer while the process exits.
void CurlGlobalInitOnce();
