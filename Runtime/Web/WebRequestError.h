#pragma once

// The result code of web requests: 0 success, 1 success without a transfer
// (a download handler that already had the content), 2 .. 37 failures with
// fixed texts (what a script's `error` shows and every refusal reports).
// Any other value has no text.

#include <cstdint>

enum WebRequestError : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,
    kWebErrorUnknown = 2,
    kWebErrorSDKError = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformattedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnectToHost = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorGenericHttpError = 10,
    kWebErrorWriteError = 11,
    kWebErrorReadError = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHttpPostError = 15,
    kWebErrorSslCannotConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSslNotSupported = 20,
    kWebErrorFailedToSendData = 21,
    kWebErrorFailedToReceiveData = 22,
    kWebErrorSslCertificateError = 23,
    kWebErrorSslCipherNotAvailable = 24,
    kWebErrorSslCACertError = 25,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSslShutdownFailed = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameContainsInvalidCharacters = 32,
    kWebErrorHeaderValueContainsInvalidCharacters = 33,
    kWebErrorCannotOverrideSystemHeaders = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
};

// Neither 0 nor 1.
inline bool IsWebRequestFailure(int32_t code)
{
    return code != kWebErrorOK && code != kWebErrorOKCached;
}

// The code's text; null for 0, 1 and any value outside the table.
const char* GetWebRequestErrorText(int32_t code);
