/*
 * Builds and sends POST requests over WinHTTP. RequestPost sends a whole buffer at once.
 * BeginUpload fixes the full multipart length and opens the request, and then each Proceed call
 * writes one step of the body: a part's head, then its content in slices no larger than the
 * caller's budget, then the closing boundary line, and finally the response. current_, started_
 * and bodyComplete_ carry that position between calls. File handles and request handles stay in
 * postParams_ and post_ until EndPost, which the failure paths and the destructor call, and stat_
 * is active only between BeginUpload and the end of the post.
 */
#pragma once
// Member definitions of CHttpClientT; included by HttpClient.h only.

namespace Vardo {

template <class Tool, class Encoder>
CHttpClientT<Tool, Encoder>::CHttpClientT()
    : boundary_(MakeBoundary())
{
    boundaryAnsi_ = std::string(boundary_.begin(), boundary_.end());  // the boundary is plain ASCII
    // Sent as the Content-Type of every multipart upload; the same boundary_ opens each part and
    // closes the body.
    contentType_ = L"multipart/form-data; boundary=" + boundary_;
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::AddParam(const std::wstring& name, const wchar_t* value, DWORD flags)
{
    // The running upload's parts and length were taken from params_ at BeginUpload. params_ itself
    // is never cleared, so every later upload sends all parameters added so far.
    if (stat_.active)
        ThrowArgumentError(L"CHttpClientT::AddParam: It is not allowed to call this method if the POST context is active.");
    params_.Add(name, value, flags);
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::SetProxyAccount(const wchar_t* user, const wchar_t* password)
{
    // A null argument is stored as an empty string; credentials are applied to a request only when
    // both are non-empty.
    proxyUser_ = user ? user : L"";
    proxyPassword_ = password ? password : L"";
}

template <class Tool, class Encoder>
typename CHttpClientT<Tool, Encoder>::Handles CHttpClientT<Tool, Encoder>::OpenRequestHandles(
    const std::wstring& url, DWORD timeoutMs, const std::wstring& contentType)
{
    // Analysed before any handle is opened, so there is nothing to close if this step fails.
    HttpAddress address = CHttpUrlAnalyzerT::Analyze(url);
    Handles handles;
    try {
        // timeoutMs goes to OpenSession as the connect time-out; when timeouts_ is set,
        // SetTimeouts right after replaces it with timeouts_.connectMs.
        handles.session = Tool::OpenSession(userAgent_ ? userAgent_->c_str() : L"NuvexIS/1.0", accessType_, nullptr,
                                            nullptr, openFlags_, timeoutMs);
        if (!handles.session) ThrowArgumentError(L"CHttpClientT::OpenConnection: hInternet can not be NULL.");
        if (timeouts_) Tool::SetTimeouts(handles.session, *timeouts_);
        handles.connection = Tool::OpenConnection(handles.session, address.host.c_str(), address.port);
        if (!handles.connection) ThrowArgumentError(L"CHttpClientT::OpenRequest: hConnection can not be NULL.");
        handles.request = Tool::OpenRequest(handles.connection, L"POST", address.objectName.c_str(),
                                            address.secure ? WINHTTP_FLAG_SECURE : 0, codePage_);
        if (!handles.request) ThrowArgumentError(L"CHttpClientT::AddRequestHeader: hRequest can not be NULL.");
        // Headers are added with add-or-replace, so a caller header of the same name overrides
        // Cache-Control, and the Content-Type added last overrides any caller Content-Type.
        Tool::AddHeader(handles.request, L"Cache-Control", L"no-cache");
        for (const auto& header : headers_)
            Tool::AddHeader(handles.request, header.first.c_str(),
                            header.second.value ? header.second.value->c_str() : nullptr);
        Tool::AddHeader(handles.request, L"Content-Type", contentType.c_str());
        if (!proxyUser_.empty() && !proxyPassword_.empty())
            Tool::SetProxyCredentials(handles.request, proxyUser_.c_str(), proxyPassword_.c_str());
    } catch (...) {
        // Closes whatever was opened so far; members not yet opened are still null and are
        // skipped.
        CloseHandles(handles);
        throw;
    }
    return handles;
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::CloseHandles(Handles& handles)
{
    Tool::CloseInternetHandle(handles.request);
    Tool::CloseInternetHandle(handles.connection);
    Tool::CloseInternetHandle(handles.session);
    // Nulling the set makes a second CloseHandles on it, such as EndPost after a failure, do
    // nothing.
    handles = Handles();
}

template <class Tool, class Encoder>
std::unique_ptr<CHttpResponseT<Tool>> CHttpClientT<Tool, Encoder>::RequestPost(const std::wstring& url,
                                                                               const void* body, DWORD size,
                                                                               DWORD timeoutMs)
{
    // The buffer goes out in one SendRequest call, with its size as the whole length.
    Handles handles = OpenRequestHandles(url, timeoutMs, L"application/x-www-form-urlencoded");
    try {
        Tool::SendRequest(handles.request, body, size);
        Tool::EndRequest(handles.request);
    } catch (...) {
        CloseHandles(handles);
        throw;
    }
    // The response takes over all three handles and closes them when destroyed.
    return std::make_unique<Response>(handles.session, handles.connection, handles.request);
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::PreparePostParams()
{
    // params_ is a multimap, so parts go out ordered by name, with duplicate names in insertion
    // order.
    for (const auto& param : params_) {
        PostParam post;
        std::wstring value = param.second.value ? *param.second.value : std::wstring();
        // The closing quote of the name is added below, after which a file part also gets its
        // filename attribute.
        post.head = "--" + boundaryAnsi_ + "\r\nContent-Disposition: form-data; name=\"" + Encode(param.first);
        if (param.second.flags & kParamFile) {
            post.isFile = true;
            post.file = Tool::OpenFile(value.c_str());
            if (post.file == INVALID_HANDLE_VALUE) ThrowHttpError(603, true, value.c_str());
            // Pushed before GetFileSize so that a failing size query still leaves the handle for
            // EndPost to close; from here on the head is built on back(), because post is now a
            // stale copy.
            postParams_.push_back(post);  // owned from here on, closed by EndPost
            postParams_.back().size = Tool::GetFileSize(post.file, value.c_str());
            // Only backslashes split the path: C:\logs\a.txt gives a.txt, while a path with
            // forward slashes keeps them in the filename.
            size_t slash = value.find_last_of(L'\\');
            std::wstring fileName = slash == std::wstring::npos ? value : value.substr(slash + 1);
            postParams_.back().head += "\"; filename=\"" + Encode(fileName) + "\"\r\nContent-Type: " +
                                       Tool::GetMimeType(value.c_str()) + "\r\n\r\n";
            continue;
        }
        post.head += "\"\r\n\r\n";
        post.content = Encode(value);
        post.size = post.content.size();
        postParams_.push_back(post);
    }
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::BeginUpload(const std::wstring& url, DWORD timeoutMs)
{
    if (stat_.active) ThrowHttpError(106);
    try {
        PreparePostParams();
        uint64_t total = 0;
        // Each part counts its head, its content and the \r\n that CompleteCurrent writes after
        // it; a 60-byte head with a 5-byte value counts 67.
        for (const PostParam& param : postParams_) total += param.head.size() + param.size + 2;
        // The closing line is -- boundary --\r\n, with an extra leading \r\n when there are no
        // parts, as Proceed writes it; a 40-character boundary adds 46, or 48 without parts.
        total += postParams_.empty() ? 2 + 2 + boundaryAnsi_.size() + 4 : 2 + boundaryAnsi_.size() + 4;
        // SendRequestEx takes a DWORD total, so a body over 4 GiB is refused before any handle is
        // opened.
        if (total > 0xFFFFFFFFull) ThrowHttpError(112);
        post_ = OpenRequestHandles(url, timeoutMs, contentType_);
        Tool::SendRequestEx(post_.request, DWORD(total));
        // stat_ is reset only once the request is under way, so a failed start leaves it inactive.
        stat_ = CHttpPostStatT();
        stat_.active = true;
        stat_.totalBytes = total;
        stat_.totalCount = postParams_.size();
        for (const PostParam& param : postParams_) stat_.fileCount += param.isFile ? 1 : 0;
        current_ = 0;
        started_ = false;
        bodyComplete_ = false;
    } catch (...) {
        // Closes any files PreparePostParams already opened, along with any request handles.
        EndPost();
        throw;
    }
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::WriteBody(const void* bytes, DWORD size)
{
    if (!size) return;
    Tool::InternetWriteFile(post_.request, bytes, size);
    stat_.postedBytes += size;
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::CompleteCurrent()
{
    WriteBody("\r\n", 2);
    stat_.currComplete = true;
    stat_.postedCount++;
    if (stat_.currIsFile) stat_.postedFileCount++;
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::WriteNextHead()
{
    // While started_ is false no head has gone out yet, so the first call takes part 0 and each
    // later call takes the next index.
    current_ = started_ ? current_ + 1 : 0;
    started_ = true;
    PostParam& param = postParams_[current_];
    WriteBody(param.head.data(), DWORD(param.head.size()));
    stat_.currTotal = param.size;
    stat_.currPosted = 0;
    stat_.currIsFile = param.isFile;
    stat_.currComplete = false;
    // An empty part has no content to write, so it completes at once with its trailing line.
    if (param.size == 0) CompleteCurrent();
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::WriteContent(DWORD budget)
{
    PostParam& param = postParams_[current_];
    uint64_t remaining = stat_.currTotal - stat_.currPosted;
    // With 120000 bytes left and a budget of 100000, this call writes 100000, read from a file as
    // 51200 and then 48800.
    DWORD toWrite = DWORD(remaining < budget ? remaining : budget);
    if (param.isFile) {
        readBuffer_.resize(51200);
        while (toWrite) {
            DWORD piece = toWrite < 51200 ? toWrite : 51200;
            DWORD read = 0;
            if (!ReadFile(param.file, readBuffer_.data(), piece, &read, nullptr)) ThrowHttpError(602, true);
            // A short read means the file no longer holds the size counted in the declared length,
            // so the upload is thrown out rather than sent short.
            if (read != piece) ThrowHttpError(105);
            WriteBody(readBuffer_.data(), read);
            stat_.currPosted += read;
            toWrite -= read;
        }
    } else {
        // Text content resumes at the offset already posted.
        WriteBody(param.content.data() + stat_.currPosted, toWrite);
        stat_.currPosted += toWrite;
    }
    // The trailing line goes out in the same call as the last slice.
    if (stat_.currPosted == stat_.currTotal) CompleteCurrent();
}

template <class Tool, class Encoder>
std::unique_ptr<CHttpResponseT<Tool>> CHttpClientT<Tool, Encoder>::Proceed(DWORD budget)
{
    if (!stat_.active) ThrowHttpError(104);
    if (!budget) ThrowArgumentError(L"CHttpClientT::Proceed: nDesiredByte can not be zero.");
    try {
        // The closing line went out in an earlier call, so this call only waits for the response.
        if (bodyComplete_) {
            Tool::EndRequest(post_.request);
            auto response = std::make_unique<Response>(post_.session, post_.connection, post_.request);
            // Clearing post_ keeps EndPost from closing the handles that the response now owns.
            post_ = Handles();  // the response owns them now
            EndPost();
            return response;
        }
        if (!started_ || stat_.currComplete) {
            // Number of part heads already sent; once it equals the number of parts, only the
            // closing line remains.
            size_t headsWritten = started_ ? current_ + 1 : 0;
            if (headsWritten == postParams_.size()) {
                std::string closing = (postParams_.empty() ? "\r\n--" : "--") + boundaryAnsi_ + "--\r\n";
                WriteBody(closing.data(), DWORD(closing.size()));
                bodyComplete_ = true;
            } else {
                WriteNextHead();
            }
            // A head or the closing line is a whole step on its own; content waits for the next
            // call.
            return nullptr;
        }
        WriteContent(budget);
        return nullptr;
    } catch (...) {
        EndPost();
        throw;
    }
}

template <class Tool, class Encoder>
void CHttpClientT<Tool, Encoder>::EndPost()
{
    // Repeated calls find null handles and an empty list and do nothing more, which lets the
    // destructor call this after a finished post.
    CloseHandles(post_);
    for (PostParam& param : postParams_) {
        if (param.file != INVALID_HANDLE_VALUE) CloseHandle(param.file);
    }
    postParams_.clear();
    readBuffer_.clear();
    stat_.active = false;
}

}  // namespace Vardo
