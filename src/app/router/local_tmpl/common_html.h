#pragma once
#include <string_view>

namespace router::local_tmpl {

/// The fragment every full page pulls into its head: layui, then jQuery 3.7.1 (loaded
/// second so that `$` is jQuery 3.7.1; layui keeps its own copy as layui.$), the layui
/// stylesheet, an empty icon (the site has no /favicon.ico, and the browser's own request
/// for it would fail on every page), the page reset, and `Ajax`, the one way page scripts
/// call /api.
inline constexpr std::string_view common_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<script src="/static/layui-v2.9.20/layui/layui.js"></script>
<script src="/static/jquery-3.7.1.min.js"></script>
<link rel="stylesheet" href="/static/layui-v2.9.20/layui/css/layui.css">
<link rel="icon" href="data:,">
<style>
*{padding:0;margin:0}
html,body{width:100%;height:100%}
</style>
<script>
// An ended session answers code 201, or a page where JSON was asked for (a guard's page, or
// the sign-in page a redirect led to); either way the whole window goes to the sign-in page,
// so it never opens inside a dialog's frame and no page is left to read an answer it cannot
// use.
function SignInAgain() {
  window.top.location.href = "/user/login";
}

// Every JSON request of a page passes here before its own callbacks: those of Ajax, and the
// tables' own requests, which layui makes with the copy of jQuery it carries (taken here,
// before any layui.use replaces layui.$). An answer that says the session has ended leads to
// the sign-in page instead of reaching the callbacks (a table would show "parsererror").
(function () {
  var call = function (callbacks, self, args) {
    $.each(Array.isArray(callbacks) ? callbacks : [callbacks], function (i, callback) {
      if (typeof callback === "function") {
        callback.apply(self, args);
      }
    });
  };
  var watch = function (jq) {
    jq.ajaxPrefilter("json", function (options) {
      var success = options.success;
      var error = options.error;
      options.success = function (res) {
        if (res && res.code === 201) {
          SignInAgain();
          return;
        }
        call(success, this, arguments);
      };
      options.error = function (xhr, textStatus) {
        if (textStatus === "parsererror" && /^text\/html/.test(xhr.getResponseHeader("Content-Type") || "")) {
          SignInAgain();
          return;
        }
        call(error, this, arguments);
      };
    });
  };
  watch(jQuery);
  if (window.layui && layui.$ && layui.$ !== jQuery) {
    watch(layui.$);
  }
})();

// postData holds the request keys plus the control keys _url and _method. A POST sends
// the remaining keys as JSON text under jQuery's default form content type (the server
// reads bodies as JSON whatever they are labelled); any other method sends them as
// query parameters.
function Ajax(postData, successCal, errorCal) {
  var data = $.extend({}, postData);
  if (!("_url" in data)) {
    console.log("参数传递错误：_url");
  }
  if (!("_method" in data)) {
    console.log("参数传递错误：_method");
  }
  var url = data._url;
  var method = data._method;
  delete data._url;
  delete data._method;
  var isPost = method === "post" || method === "POST";
  $.ajax({
    url: url,
    type: method,
    data: isPost ? JSON.stringify(data) : data,
    timeout: 5000,
    xhrFields: {withCredentials: true},
    headers: {"Authorization": localStorage.getItem("authorization") || ""},
    dataType: "json",
    success: function (res, textStatus, xhr) {
      if (res && res.code === 200) {
        localStorage.setItem("authorization", xhr.getResponseHeader("Authorization") || "");
      }
      if (typeof successCal === "function") {
        successCal(res);
      }
    },
    error: function (xhr, textStatus, errorThrown) {
      if (typeof errorCal === "function") {
        errorCal(xhr, textStatus, errorThrown);
      }
    }
  });
}
</script>
)TARN";

}  // namespace router::local_tmpl
