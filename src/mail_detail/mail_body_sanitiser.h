#pragma once
#include <QString>

// Mail bodies are HTML from strangers. sanitiseMailBody() rewrites one into HTML that can
// be shown without any request leaving the machine and without anything running:
// - only a list of formatting tags stays (text, headings, lists, tables, links, fonts);
//   <script>, <style>, <iframe>, <object>, <embed>, <textarea>, <select>, <svg>, … go with
//   their content; <link>, <meta>, <base>, <form>, <input>, … and unknown tags go, their
//   text stays; comments and processing instructions go;
// - only a list of harmless attributes stays: every event handler ("on…"), srcset,
//   background, action, … go; "style" keeps only declarations that point at nothing
//   (no url(), image, import, expression or escape);
// - a link keeps its href only for http, https (with a host) and mailto addresses;
// - every image becomes the placeholder text (its alt text in brackets when it has one),
//   except an inline PNG, JPEG or GIF picture ("data:image/…;base64,"), which needs no
//   request and is drawn as the new PNG InlineImage makes of it (or the placeholder when
//   it does not decode as what it says it is).
// Attribute values are checked after their character references are decoded and written
// back escaped, so what the renderer reads is what was checked.
namespace MailBodySanitiser {

QString sanitise(const QString &html, const QString &imagePlaceholder);

}  // namespace MailBodySanitiser
