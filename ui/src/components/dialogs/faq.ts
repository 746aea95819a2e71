import { SUPPORT_EMAIL } from "./appLinks";

export interface FaqItem {
  question: string;
  /** Plain text; its line breaks are kept when shown. */
  answer: string;
}

export interface FaqCategory {
  id: string;
  label: string;
  items: FaqItem[];
}

export const faqCategories: FaqCategory[] = [
  {
    id: "troubleshooting",
    label: "Troubleshooting",
    items: [
      {
        question: "The app won't start / crashes on launch",
        answer: [
          "1. Restart your computer",
          "2. Check system requirements (see Technical tab)",
          "3. Reinstall Vorn: Download fresh from our website",
          `4. Report the issue: Email ${SUPPORT_EMAIL} with:`,
          "   • Your OS and version",
          "   • Steps that led to the crash",
          "   • Any error messages",
        ].join("\n"),
      },
    ],
  },
  {
    id: "technical",
    label: "Technical",
    items: [
      {
        question: "What are the system requirements?",
        answer: [
          "macOS: 11.0 (Big Sur) or newer — Intel & Apple Silicon",
          "Windows: Windows 10 or newer — x64, ARM64",
          "Linux: Ubuntu 20.04+ — x64, ARM64",
          "",
          "RAM: 1 GB minimum",
        ].join("\n"),
      },
      {
        question: "What file formats does Vorn support?",
        answer: ["Input (viewing):", "• Markdown (.md, .markdown)", "• Text files (.txt)", "", "Export:", "• PDF", "• HTML"].join("\n"),
      },
      {
        question: "Does Vorn require an internet connection?",
        answer: [
          "For basic use: No. Vorn works fully offline for viewing markdown files.",
          "",
          "Internet required for:",
          "• Checking for updates",
        ].join("\n"),
      },
    ],
  },
];
