#include "http/server.h"

#include <sys/sendfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/access_log.h"
#include "http/static_files.h"

namespace http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

struct Server::Impl {
  Impl(const Router& r, ServerOptions o)
      : router(r), options(o), workers(o.worker_threads), child_process_workers(std::max(1, o.child_process_threads)) {
    // One single-threaded io_context per I/O thread: a connection lives on one of them for its
    // whole life, so its completions never hop between threads (no strand, no wake-ups).
    for (int i = 0; i < std::max(1, o.io_threads); ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  }
  asio::io_context& NextContext() { return *contexts[next_context++ % contexts.size()]; }
  const Router& router;
  ServerOptions options;
  std::vector<Step> steps;
  std::unique_ptr<StaticFiles> statics;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::size_t next_context = 0;  // touched by the accepting context only
  asio::thread_pool workers;
  // Chains that wait on child processes (svn, svnadmin, svnauthz) queue here among
  // themselves, so a slow or hanging svnserve never holds the threads database routes need.
  asio::thread_pool child_process_workers;
  // Chains that change the database, one after another (see Runs::kWrites).
  asio::thread_pool writer{1};
  WriterHooks writer_hooks;
  std::atomic<int> writes_waiting{0};  // queued or running on `writer`
  asio::thread_pool& PoolFor(Runs runs) {
    if (runs == Runs::kChildProcesses) return child_process_workers;
    return runs == Runs::kWrites ? writer : workers;
  }
};

namespace {

/// One client connection: reads requests one after another, hands routed chains to the
/// worker pool and writes each answer on the connection's own strand.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Server::Impl& server)
      : stream_(std::move(socket)), send_deadline_(stream_.get_executor()), server_(server) {
    beast::error_code ec;
    auto endpoint = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      auto address = endpoint.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
      }
      remote_ = address.to_string();
    }
  }

  void Start() {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::Read, shared_from_this()));
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->body_limit(server_.options.body_limit);
    stream_.expires_after(std::chrono::seconds(first_request_ ? server_.options.request_timeout_seconds
                                                              : server_.options.idle_timeout_seconds));
    first_request_ = false;
    bhttp::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec == bhttp::error::body_limit) {
      keep_alive_ = false;
      drain_before_close_ = true;
      auto started = std::chrono::steady_clock::now();
      auto& header = parser_->get();
      Request request;
      request.method = std::string(header.method_string());
      request.path = std::string(header.target().substr(0, header.target().find('?')));
      Context ctx(std::move(request));
      ctx.Text(413, "text/plain; charset=utf-8", "413 request entity too large");
      Finish(ctx, started);
      return;
    }
    if (ec) return Close();
    Handle(parser_->release());
  }

  void Handle(bhttp::request<bhttp::string_body>&& message) {
    auto started = std::chrono::steady_clock::now();
    keep_alive_ = message.keep_alive();
    version_ = message.version();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    for (const auto& field : message) request.headers.emplace_back(Lower(field.name_string()), std::string(field.value()));
    request.body = std::move(message.body());
    request.remote_address = remote_;
    auto ctx = std::make_unique<Context>(std::move(request));

    const Route* route = nullptr;
    Guarded(*ctx, [&] {
      for (const Step& step : server_.steps) {
        step(*ctx);
        if (ctx->Aborted()) return;
      }
      const Request& req = ctx->Req();
      bool get_or_head = req.method == "GET" || req.method == "HEAD";
      if (server_.statics && get_or_head && server_.statics->Matches(req.path)) {
        ServeStatic(*ctx);
        return;
      }
      Match match = server_.router.Find(req.method, req.path);
      switch (match.kind) {
        case Match::Kind::kRoute:
          route = match.route;
          return;
        case Match::Kind::kRedirect: {
          std::string location = match.redirect_path;
          if (!req.query.empty()) location += "?" + req.query;
          ctx->Redirect(req.method == "GET" ? 301 : 307, std::move(location));
          return;
        }
        case Match::Kind::kNotFound:
          ctx->Text(404, "text/plain", "404 page not found");
          return;
      }
    });
    if (!route || ctx->Aborted()) {
      Finish(*ctx, started);
      return;
    }
    if (route->runs == Runs::kInline) {
      RunChain(*ctx, *route);
      Finish(*ctx, started);
      return;
    }
    // Handlers may block on SQLite or svn: they run on the worker pool, never on an I/O thread.
    const bool write = route->runs == Runs::kWrites;
    if (write) server_.writes_waiting.fetch_add(1, std::memory_order_relaxed);
    asio::post(server_.PoolFor(route->runs), [self = shared_from_this(), ctx = std::move(ctx), route, started, write]() mutable {
      if (write) {
        self->RunWrite(*ctx, *route, started);
      } else {
        RunChain(*ctx, *route);
      }
      asio::post(self->stream_.get_executor(), [self, ctx = std::move(ctx), started]() { self->Finish(*ctx, started); });
      if (write) self->AfterWrite();
    });
  }

  void RunWrite(Context& ctx, const Route& route, std::chrono::steady_clock::time_point queued) {
    const auto& around = server_.writer_hooks.around;
    if (!around) return RunChain(ctx, route);
    Guarded(ctx, [&] { around(queued, [&] { RunChain(ctx, route); }); });
  }

  // The answer is already on its way; with no other write waiting, the writers' thread
  // has time for its own upkeep.
  void AfterWrite() {
    if (server_.writes_waiting.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (!server_.writer_hooks.idle) return;
    try {
      server_.writer_hooks.idle();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "writers' upkeep failed: %s\n", failure.what());
    } catch (...) {
      std::fprintf(stderr, "writers' upkeep failed\n");
    }
  }

  static void RunChain(Context& ctx, const Route& route) {
    Guarded(ctx, [&] {
      for (const Step& step : route.chain) {
        step(ctx);
        if (ctx.Aborted()) break;
      }
    });
  }

  // Runs part of a chain; a failure becomes 500 with an empty body unless an answer was
  // already produced, and the details go to standard error.
  template <class Body>
  static void Guarded(Context& ctx, Body&& body) {
    try {
      body();
    } catch (const std::exception& failure) {
      Recover(ctx, failure.what());
    } catch (...) {
      Recover(ctx, "unknown failure");
    }
  }

  static void Recover(Context& ctx, std::string_view what) {
    WriteRecoveryLog(what, ctx.Req().method, ctx.Req().path);
    ctx.Abort();
    if (!ctx.Res().written) {
      ctx.Res().headers.clear();
      ctx.Res().status = 500;
      ctx.Res().content_type.clear();
      ctx.Res().body.clear();
      ctx.Res().written = true;
    }
  }

  void ServeStatic(Context& ctx) {
    StaticFiles::Answer answer = server_.statics->Serve(ctx.Req());
    if (answer.status == 404) {
      ctx.Text(404, "text/plain", "404 page not found");
      return;
    }
    static_answer_ = std::move(answer);
  }

  void Finish(Context& ctx, std::chrono::steady_clock::time_point started) {
    const Request& req = ctx.Req();
    bool head = req.method == "HEAD";
    int status = static_answer_ ? static_answer_->status : (ctx.Res().written ? ctx.Res().status : 404);
    if (!static_answer_ && !ctx.Res().written) ctx.Text(404, "text/plain", "404 page not found");
    WriteAccessLog(status, std::chrono::steady_clock::now() - started, remote_, req.method, req.path);

    if (static_answer_) {
      StaticFiles::Answer answer = std::move(*static_answer_);
      static_answer_.reset();
      auto res = std::make_shared<bhttp::response<bhttp::empty_body>>(static_cast<bhttp::status>(answer.status), version_);
      res->keep_alive(keep_alive_);
      res->set(bhttp::field::last_modified, answer.last_modified);
      if (answer.status == 200) {
        res->set(bhttp::field::content_type, answer.content_type);
        res->content_length(answer.file->Size());
      }
      if (head || !answer.file) {
        Write(bhttp::message_generator(std::move(*res)));
      } else {
        WriteFile(std::move(res), std::move(answer.file));
      }
      return;
    }

    Response& out = ctx.Res();
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(out.status), version_};
    res.keep_alive(keep_alive_);
    if (!out.content_type.empty()) res.set(bhttp::field::content_type, out.content_type);
    for (const auto& [name, value] : out.headers) res.insert(name, value);
    bool bodiless = out.status == 204 || out.status == 304;
    if (!bodiless) res.content_length(out.body.size());
    if (!head && !bodiless) res.body() = std::move(out.body);
    Write(bhttp::message_generator(std::move(res)));
  }

  void Write(bhttp::message_generator&& message) {
    stream_.expires_after(std::chrono::seconds(server_.options.request_timeout_seconds));
    beast::async_write(stream_, std::move(message),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (!ec && self->drain_before_close_) return self->DrainThenClose();
                         if (ec || !self->keep_alive_) return self->Close();
                         self->Read();
                       });
  }

  /// One static file on its way out: the header text, then the file's bytes.
  struct FileSend {
    std::string header;
    std::size_t header_sent = 0;
    std::shared_ptr<const OpenFile> file;
    long long offset = 0;
  };

  // Sends the header and then the file straight from its descriptor to the socket, so file
  // bytes never pass through user space; MSG_MORE lets the header share the first segment.
  void WriteFile(std::shared_ptr<bhttp::response<bhttp::empty_body>> header, std::shared_ptr<const OpenFile> file) {
    auto job = std::make_shared<FileSend>();
    std::ostringstream text;
    text << header->base();
    job->header = text.str();
    job->file = std::move(file);
    send_deadline_.expires_after(std::chrono::seconds(server_.options.request_timeout_seconds));
    send_deadline_.async_wait([weak = weak_from_this()](beast::error_code timer_ec) {
      if (auto alive = weak.lock(); alive && !timer_ec) alive->Close();
    });
    PumpFile(std::move(job));
  }

  void PumpFile(std::shared_ptr<FileSend> job) {
    auto& socket = stream_.socket();
    if (!non_blocking_) {
      beast::error_code ec;
      socket.native_non_blocking(true, ec);
      if (ec) return Close();
      non_blocking_ = true;
    }
    const long long size = job->file->Size();
    while (job->header_sent < job->header.size() || job->offset < size) {
      ssize_t sent;
      if (job->header_sent < job->header.size()) {
        sent = ::send(socket.native_handle(), job->header.data() + job->header_sent,
                      job->header.size() - job->header_sent, MSG_NOSIGNAL | (size > 0 ? MSG_MORE : 0));
        if (sent > 0) job->header_sent += static_cast<std::size_t>(sent);
      } else {
        off_t position = job->offset;
        sent = ::sendfile(socket.native_handle(), job->file->Fd(), &position, static_cast<size_t>(size - job->offset));
        if (sent > 0) job->offset += sent;
      }
      if (sent > 0) continue;
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        socket.async_wait(tcp::socket::wait_write, [self = shared_from_this(), job](beast::error_code wait_ec) {
          if (wait_ec) return self->Close();
          self->PumpFile(job);
        });
        return;
      }
      return Close();  // the file shrank or the peer went away
    }
    send_deadline_.cancel();
    if (!keep_alive_) return Close();
    Read();
  }

  // The client may still be sending the body we refused; closing with unread input would
  // reset the connection and lose our answer, so read and drop the rest for a moment first.
  void DrainThenClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(2));
    auto scratch = std::make_shared<std::array<char, 16384>>();
    stream_.async_read_some(asio::buffer(*scratch), [self = shared_from_this(), scratch](beast::error_code read_ec, std::size_t) {
      if (read_ec) return self->Close();
      self->DrainThenClose();
    });
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  asio::steady_timer send_deadline_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Server::Impl& server_;
  std::string remote_;
  bool keep_alive_ = false;
  bool non_blocking_ = false;
  bool drain_before_close_ = false;
  bool first_request_ = true;
  unsigned version_ = 11;
  std::optional<StaticFiles::Answer> static_answer_;
};

void Accept(tcp::acceptor& acceptor, Server::Impl& server) {
  acceptor.async_accept(server.NextContext(), [&acceptor, &server](beast::error_code ec, tcp::socket socket) {
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Connection>(std::move(socket), server)->Start();
    }
    if (acceptor.is_open()) Accept(acceptor, server);
  });
}

}  // namespace

Server::Server(const Router& router, ServerOptions options) : impl_(std::make_unique<Impl>(router, options)) {}

Server::~Server() {
  for (auto& context : impl_->contexts) context->stop();
  impl_->workers.stop();
  impl_->workers.join();
  impl_->writer.stop();
  impl_->writer.join();
}

void Server::Use(Step step) { impl_->steps.push_back(std::move(step)); }

void Server::SetWriterHooks(WriterHooks hooks) { impl_->writer_hooks = std::move(hooks); }

void Server::Static(std::string url_prefix, std::string directory) {
  impl_->statics = std::make_unique<StaticFiles>(std::move(url_prefix), std::move(directory));
}

bool Server::Run(std::int64_t port) {
  auto report = [this, port](const std::string& what) {
    if (impl_->options.debug) std::fprintf(stderr, "[TARN-debug] [ERROR] listen tcp :%lld: %s\n", static_cast<long long>(port), what.c_str());
    return false;
  };
  if (port < 0 || port > 65535) return report("invalid port");
  tcp::acceptor acceptor(*impl_->contexts[0]);
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::address_v6::any(), static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  if (ec) {
    endpoint = tcp::endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(port));
    acceptor.open(endpoint.protocol(), ec);
  } else {
    acceptor.set_option(asio::ip::v6_only(false), ec);
  }
  if (ec) return report(ec.message());
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (ec) return report(ec.message());
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return report(ec.message());

  Accept(acceptor, *impl_);
  // SIGINT and SIGTERM end serving normally, so pending output is written before exit.
  asio::signal_set stop_signals(*impl_->contexts[0], SIGINT, SIGTERM);
  stop_signals.async_wait([this](beast::error_code ec, int) {
    if (ec) return;
    for (auto& context : impl_->contexts) context->stop();
  });
  std::vector<std::thread> threads;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  for (auto& context : impl_->contexts) keep_running.push_back(asio::make_work_guard(*context));
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i) {
    threads.emplace_back([context = impl_->contexts[i].get()] { context->run(); });
  }
  impl_->contexts[0]->run();
  for (auto& thread : threads) thread.join();
  return true;
}

}  // namespace http
