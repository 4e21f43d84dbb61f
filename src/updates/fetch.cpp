/*
 * Runs one HTTPS GET per call through libcurl, into a string for fetch or into a file for
 * download. Both fill in a Sink and hand it to perform, which sets up a new handle and lets
 * libcurl push the body through write_to, where the byte limit is enforced. An error text means
 * that the transfer itself failed. An answer such as 404 still counts as a result, so callers have
 * to look at the status.
 */
#include "updates/fetch.hpp"

#include <cstdio>
#include <memory>

#include <curl/curl.h>

namespace nestlane::updates {

namespace {

// Keeps the header list next to the handle because libcurl uses the caller's list without copying
// it, so the list has to last until the transfer is over. Being a local of perform, it releases
// both on each return path.
struct Easy {
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    Easy() { handle = curl_easy_init(); }
    ~Easy()
    {
        curl_slist_free_all(headers);
        if (handle)
            curl_easy_cleanup(handle);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
};

// The static local makes the global start-up run once, even with several threads calling. A
// failure is remembered too, so later transfers fail without another try.
bool started()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The destination is `file` when it is set, otherwise `text`. `written` counts only file bytes; a
// string's own size serves as its count.
struct Sink {
    std::string* text = nullptr;
    size_t limit = 0;
    std::FILE* file = nullptr;
    size_t written = 0;
    bool too_big = false;
};

// libcurl aborts the transfer when the returned number differs from the bytes it offered. With a
// limit of 10 and 8 bytes held, a chunk of 4 would make 12, so none of it is kept and 0 goes back.
// A short fwrite aborts the transfer the same way.
size_t write_to(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<Sink*>(target);
    const size_t bytes = size * count;
    if (sink->file) {
        if (sink->written + bytes > sink->limit) {
            sink->too_big = true;
            return 0;
        }
        sink->written += bytes;
        return std::fwrite(data, 1, bytes, sink->file);
    }
    if (sink->text->size() + bytes > sink->limit) {
        sink->too_big = true;
        return 0;
    }
    sink->text->append(data, bytes);
    return bytes;
}

tl::expected<long, std::string> perform(const std::string& url, const char* accept, const Connection& connection, Sink& sink)
{
    if (!started())
        return tl::unexpected(std::string("the network library could not start"));
    Easy easy;
    if (!easy.handle)
        return tl::unexpected(std::string("the network library could not start"));
    easy.headers = curl_slist_append(nullptr, (std::string("Accept: ") + accept).c_str());
    curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.handle, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(easy.handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy.handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy.handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy.handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (connection.ca_file)
        curl_easy_setopt(easy.handle, CURLOPT_CAINFO, connection.ca_file->c_str());
    curl_easy_setopt(easy.handle, CURLOPT_CONNECTTIMEOUT, 30L);
    // Only a stall ends a running transfer; there is no limit on the total time, so a large
    // package may take as long as it keeps moving.
    curl_easy_setopt(easy.handle, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(easy.handle, CURLOPT_LOW_SPEED_TIME, connection.stall_seconds);
    curl_easy_setopt(easy.handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.handle, CURLOPT_USERAGENT, "Nestlane updater");
    curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, write_to);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &sink);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy.handle, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(easy.handle);
    // Looked at before `result`, since a refused chunk would otherwise be reported as libcurl's
    // general write error.
    if (sink.too_big)
        return tl::unexpected(std::string("the update service sent more than expected"));
    if (result != CURLE_OK)
        return tl::unexpected(std::string(error[0] ? error : curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace

tl::expected<Response, std::string> fetch(const std::string& url, const char* accept, const Connection& connection, size_t limit)
{
    Response response;
    Sink sink { &response.body, limit };
    auto status = perform(url, accept, connection, sink);
    if (!status)
        return tl::unexpected(status.error());
    response.status = *status;
    return response;
}

tl::expected<long, std::string> download(const std::string& url, const char* accept, const Connection& connection,
    const std::filesystem::path& file, size_t limit)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!out)
        return tl::unexpected("the package cannot be written to " + file.string());
    Sink sink;
    sink.file = out.get();
    sink.limit = limit;
    auto status = perform(url, accept, connection, sink);
    // The last bytes may still sit in the stdio buffer, so a full disk can first show here. After
    // a failed transfer the partial file stays where it is.
    if (status && std::fflush(out.get()) != 0)
        return tl::unexpected("the package cannot be written to " + file.string());
    return status;
}

} // namespace nestlane::updates
