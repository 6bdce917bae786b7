#include "app/router/template_registry.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include <ctemplate/template_cache.h>
#include <ctemplate/template_modifiers.h>

#include "app/initialize/startup_error.h"

namespace router {
namespace {

constexpr std::string_view kBackquoteMarker = "LINE_SPLIT_XX_TARN";
constexpr std::string_view kAutoescapePragma = R"({{%AUTOESCAPE context="HTML"}})";
constexpr std::string_view kCommonFragment = "common_html";

/// The parsed templates and their names. Frozen once built, so expansion only reads it.
struct TemplateSet {
  std::unique_ptr<ctemplate::TemplateCache> cache = std::make_unique<ctemplate::TemplateCache>();
  std::set<std::string, std::less<>> names;
};

// Replaced only by LoadTemplates, which the start-up sequence runs before any request.
std::unique_ptr<const TemplateSet> g_templates;

/// "safe" of the page function table. ctemplate only accepts custom modifiers named
/// "x-…", so it is registered as "x-safe"; as an XSS-safe modifier it also stops the
/// auto-escaper, which is the whole point (the built-in ":none" does the same).
class PassThroughModifier : public ctemplate::TemplateModifier {
 public:
  void Modify(const char* in, size_t inlen, const ctemplate::PerExpandData* /*data*/,
              ctemplate::ExpandEmitter* out, const std::string& /*arg*/) const override {
    out->Emit(in, inlen);
  }
};

void RegisterFunctionTable() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const PassThroughModifier safe;
    ctemplate::AddXssSafeModifier("x-safe", &safe);
  });
}

/// ctemplate reports why it refused a text only on std::cerr; this routes that stream
/// into a buffer for the life of the object so the reason can go into the error.
class CerrCapture {
 public:
  CerrCapture() : previous_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(previous_); }
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;
  std::string Text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

void Parse(TemplateSet& set, const local_tmpl::StoredPage& page) {
  const std::string name(page.name);
  const std::string text = RestoreBackquotes(page.text);
  if (!text.starts_with(kAutoescapePragma)) {
    throw initialize::StartupError("template " + name + ": does not start with " +
                                   std::string(kAutoescapePragma));
  }
  if (set.names.contains(name)) {
    throw initialize::StartupError("template " + name + ": registered twice");
  }
  bool parsed = false;
  std::string diagnostics;
  {
    CerrCapture capture;
    parsed = set.cache->StringToTemplateCache(name, text, ctemplate::DO_NOT_STRIP);
    diagnostics = capture.Text();
  }
  if (!parsed) {
    throw initialize::StartupError("template " + name + ": " +
                                   (diagnostics.empty() ? "failed to parse" : diagnostics));
  }
  std::cerr << diagnostics;  // warnings of a text that did parse
  set.names.insert(name);
}

}  // namespace

std::string RestoreBackquotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const size_t at = text.find(kBackquoteMarker);
    out.append(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    out.push_back('`');
    text.remove_prefix(at + kBackquoteMarker.size());
  }
}

void LoadTemplates(std::span<const local_tmpl::StoredPage> pages) {
  RegisterFunctionTable();
  auto set = std::make_unique<TemplateSet>();
  for (const local_tmpl::StoredPage& page : pages) Parse(*set, page);
  set->cache->Freeze();
  g_templates = std::move(set);
}

void LoadHTML_LOCAL() { LoadTemplates(local_tmpl::StoredPages()); }

std::string RenderHTML(std::string_view name, ctemplate::TemplateDictionary& data) {
  const TemplateSet* set = g_templates.get();
  if (set == nullptr) throw std::logic_error("RenderHTML before LoadHTML_LOCAL");
  if (!set->names.contains(name)) {
    throw std::invalid_argument("no template named " + std::string(name));
  }
  const std::string common(kCommonFragment);
  data.AddIncludeDictionary(common)->SetFilename(common);
  std::string out;
  if (!set->cache->ExpandNoLoad(std::string(name), ctemplate::DO_NOT_STRIP, &data, nullptr,
                                &out)) {
    throw std::runtime_error("template " + std::string(name) + " failed to expand");
  }
  return out;
}

void SetTextAndBranch(ctemplate::TemplateDictionary& data, std::string_view key,
                      std::string_view value) {
  const ctemplate::TemplateString variable(key.data(), key.size());
  data.SetValue(variable, ctemplate::TemplateString(value.data(), value.size()));
  if (!value.empty()) {
    data.ShowSection(variable);
  } else {
    data.ShowSection(std::string(key) + "_else");
  }
}

}  // namespace router
