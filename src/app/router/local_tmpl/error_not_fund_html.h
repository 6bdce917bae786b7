#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Standalone page of handlers whose query parameters are missing or invalid; it reads
/// no keys.
inline constexpr std::string_view error_not_fund_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>访问错误</title>
</head>
<body>
<h1>访问错误</h1>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
