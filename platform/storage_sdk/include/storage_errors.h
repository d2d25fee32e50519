#ifndef COS_SDK_STORAGE_ERRORS_H_
#define COS_SDK_STORAGE_ERRORS_H_

namespace cos_sdk {

// Error codes of the failures that the SDK finds itself. The service's own
// codes ("NoSuchKey", "AccessDenied", ...) come from its error answers and
// are passed on as they are.
namespace error_code {

// No connection, sending failed, or no (complete) answer head in time.
constexpr char kNetworkError[] = "NetworkError";
// The answer is not well-formed HTTP: status line, head or body framing.
constexpr char kInvalidResponse[] = "InvalidResponse";
// A download whose body ended early or whose end cannot be told.
constexpr char kIncompleteBody[] = "IncompleteBody";
// A success answer to a download other than 200: it carries no whole object.
constexpr char kUnexpectedStatus[] = "UnexpectedStatus";
// The local file cannot be opened, read, written or put in place.
constexpr char kLocalFileError[] = "LocalFileError";
// The request is refused before it is sent (key, path, endpoint, header).
constexpr char kInvalidArgument[] = "InvalidArgument";
// The upload's ETag is not the MD5 of the bytes sent.
constexpr char kETagMismatch[] = "ETagMismatch";
// The operation stopped on an exception inside the SDK.
constexpr char kUnexpectedError[] = "UnexpectedError";

}  // namespace error_code

}  // namespace cos_sdk

#endif  // COS_SDK_STORAGE_ERRORS_H_
