#include "http/server.h"

#include <algorithm>
#include <cstdio>
#include <exception>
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

/// A Beast body that sends a shared, immutable string without copying it (cached files).
struct SharedStringBody {
  using value_type = std::shared_ptr<const std::string>;
  static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const bhttp::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(beast::error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      ec = {};
      if (!body_ || body_->empty()) return boost::none;
      return {{asio::const_buffer(body_->data(), body_->size()), false}};
    }

   private:
    const value_type& body_;
  };
};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

struct Server::Impl {
  Impl(const Router& r, ServerOptions o) : router(r), options(o), ioc(o.io_threads), workers(o.worker_threads) {}
  const Router& router;
  ServerOptions options;
  std::vector<Step> steps;
  std::unique_ptr<StaticFiles> statics;
  asio::io_context ioc;
  asio::thread_pool workers;
};

namespace {

/// One client connection: reads requests one after another, hands routed chains to the
/// worker pool and writes each answer on the connection's own strand.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Server::Impl& server) : stream_(std::move(socket)), server_(server) {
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
    // Handlers may block on SQLite or svn: they run on the worker pool, never on an I/O thread.
    asio::post(server_.workers, [self = shared_from_this(), ctx = std::move(ctx), route, started]() mutable {
      Guarded(*ctx, [&] {
        for (const Step& step : route->chain) {
          step(*ctx);
          if (ctx->Aborted()) break;
        }
      });
      asio::post(self->stream_.get_executor(), [self, ctx = std::move(ctx), started]() { self->Finish(*ctx, started); });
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
      bhttp::response<SharedStringBody> res{static_cast<bhttp::status>(answer.status), version_};
      AddCommonHeaders(res, ctx);
      res.set(bhttp::field::last_modified, answer.last_modified);
      if (answer.status == 200) {
        res.set(bhttp::field::content_type, answer.content_type);
        res.content_length(answer.body ? answer.body->size() : 0);
        if (!head) res.body() = std::move(answer.body);
      }
      Write(bhttp::message_generator(std::move(res)));
      return;
    }

    Response& out = ctx.Res();
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(out.status), version_};
    AddCommonHeaders(res, ctx);
    if (!out.content_type.empty()) res.set(bhttp::field::content_type, out.content_type);
    for (const auto& [name, value] : out.headers) res.insert(name, value);
    bool bodiless = out.status == 204 || out.status == 304;
    if (!bodiless) res.content_length(out.body.size());
    if (!head && !bodiless) res.body() = std::move(out.body);
    Write(bhttp::message_generator(std::move(res)));
  }

  template <class Message>
  void AddCommonHeaders(Message& res, Context&) {
    res.keep_alive(keep_alive_);
  }

  void Write(bhttp::message_generator&& message) {
    stream_.expires_after(std::chrono::seconds(server_.options.request_timeout_seconds));
    beast::async_write(stream_, std::move(message),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec || !self->keep_alive_) return self->Close();
                         self->Read();
                       });
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Server::Impl& server_;
  std::string remote_;
  bool keep_alive_ = false;
  bool first_request_ = true;
  unsigned version_ = 11;
  std::optional<StaticFiles::Answer> static_answer_;
};

void Accept(tcp::acceptor& acceptor, Server::Impl& server) {
  acceptor.async_accept(asio::make_strand(server.ioc), [&acceptor, &server](beast::error_code ec, tcp::socket socket) {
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
  impl_->ioc.stop();
  impl_->workers.stop();
  impl_->workers.join();
}

void Server::Use(Step step) { impl_->steps.push_back(std::move(step)); }

void Server::Static(std::string url_prefix, std::string directory) {
  impl_->statics = std::make_unique<StaticFiles>(std::move(url_prefix), std::move(directory));
}

bool Server::Run(std::int64_t port) {
  auto report = [this, port](const std::string& what) {
    if (impl_->options.debug) std::fprintf(stderr, "[TARN-debug] [ERROR] listen tcp :%lld: %s\n", static_cast<long long>(port), what.c_str());
    return false;
  };
  if (port < 0 || port > 65535) return report("invalid port");
  tcp::acceptor acceptor(impl_->ioc);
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
  std::vector<std::thread> threads;
  for (int i = 1; i < impl_->options.io_threads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& thread : threads) thread.join();
  return true;
}

}  // namespace http
